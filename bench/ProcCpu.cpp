/*
 * Adds up the run times of a process's threads by walking its task folder in /proc. A thread whose
 * schedstat can't be read is skipped.
 */
#include "ProcCpu.h"

#include <dirent.h>
#include <fstream>
#include <string>

namespace ProcCpu {

int64_t RunNs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    int64_t total = 0;
    // Tells a true sum of 0 from nothing read.
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        long long ns = 0;
        if (in >> ns) {
            total += ns;
            any = true;
        }
    }
    closedir(dir);
    return any ? total : -1;
}

}  // namespace ProcCpu
