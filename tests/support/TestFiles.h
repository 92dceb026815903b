#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The full path of a file in the directory, with the platform's separators.
    std::string File(const std::string& name) const;
    const std::string& Path() const { return Root; }

private:
    std::string Root;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
int64_t FileLength(const std::string& path);

// The text cut at every CR LF; the part after the last CR LF is dropped.
std::vector<std::string> SplitLines(const std::string& text);

// Waits until the condition holds or the time has passed; returns the condition.
template <typename Condition>
bool WaitFor(Condition condition, uint32_t milliseconds);

#include "support/Platform.h"

template <typename Condition>
bool WaitFor(Condition condition, uint32_t milliseconds)
{
    uint64_t deadline = Platform::MonotonicMs() + milliseconds;
    while (!condition()) {
        if (Platform::MonotonicMs() >= deadline)
            return condition();
        Platform::SleepMs(2);
    }
    return true;
}
