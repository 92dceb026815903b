/*
 * Takes the snapshot on Linux from the /proc/self files and from CountingAllocator, and searches
 * the process's memory map for a module.
 */
#include "ProcessResources.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "CountingAllocator.h"

namespace {

// Counts the names in a directory, leaving out those that start with a dot, so that "." and ".."
// do not count. -1 when it cannot be opened.
long Entries(const char* path)
{
    DIR* dir = opendir(path);
    if (dir == nullptr) return -1;
    long count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

}  // namespace

ProcessResources ProcessResources::Now()
{
    ProcessResources now;
    // The directory's own descriptor is among the entries while it is read.
    now.Descriptors = Entries("/proc/self/fd") - 1;
    now.Threads = Entries("/proc/self/task");
    long pages = 0, resident = 0;
    // Both fields are in pages: with pages of 4096 bytes, 500 resident pages give 2000 KiB.
    std::ifstream("/proc/self/statm") >> pages >> resident;
    now.ResidentKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
    now.HeapBytes = CountingAllocator::BytesInUse();
    return now;
}

bool ProcessResources::ModuleMapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The path ends its line in the map, so the end is compared; the size test keeps the
        // subtraction from wrapping.
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
    }
    return false;
}
