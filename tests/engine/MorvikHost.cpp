/*
 * Loads the library from a directory of its own and lets a test follow it through the trace log.
 * Waiting is done by polling: WaitForLog hands WaitUntil a condition that fetches the log again
 * and counts the matching lines at each check.
 */
#include "MorvikHost.h"

#include <chrono>
#include <thread>

MorvikHost::MorvikHost(const std::string& libraryFile, const HostDir::Settings& settings)
    : Directory(libraryFile, settings)
{
    // A failed load does not throw; Loaded and LoadError tell the test about it.
    Library.Load(Directory.LibraryPath());
}

MorvikHost::~MorvikHost() { Library.Unload(); }

int MorvikHost::Count(const std::string& line, bool prefix) const
{
    int count = 0;
    for (const std::string& l : Log()) {
        if (prefix ? l.compare(0, line.size(), line) == 0 : l == line) ++count;
    }
    return count;
}

bool MorvikHost::WaitForLog(const std::string& line, int timeoutMs, int count, bool prefix) const
{
    return WaitUntil([&] { return Count(line, prefix) >= count; }, timeoutMs);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Tested before the deadline, so the condition runs at least once even with a timeout of
        // 0, and once more after the last sleep.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int FindLine(const std::vector<std::string>& lines, const std::string& line, int from)
{
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        if (lines[i] == line) return i;
    }
    return -1;
}
