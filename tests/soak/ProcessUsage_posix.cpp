/*
 * Measures the running process through /proc; a figure whose file or directory cannot be opened
 * keeps its default of -1, and Kinds stays empty here.
 */
#include "ProcessUsage.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

ProcessUsage ProcessUsage::Now()
{
    ProcessUsage usage;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            long long kb = 0;
            if (std::sscanf(line, "VmRSS: %lld kB", &kb) == 1) usage.ResidentKb = kb;
        }
        std::fclose(status);
    }
    if (DIR* fds = opendir("/proc/self/fd")) {
        int32_t count = 0;
        while (dirent* entry = readdir(fds)) {
            // Descriptors are listed by number, so this leaves out the entries "." and "..".
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') ++count;
        }
        closedir(fds);
        usage.Descriptors = count - 1;  // not the one that lists them
    }
    return usage;
}

bool ProcessUsage::DescriptorsAreExact() { return true; }
