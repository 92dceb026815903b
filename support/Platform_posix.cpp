/*
 * Provides the shared services through Linux and POSIX calls and the standard library; the
 * functions keep no state between calls.
 */
#include "support/Platform.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Platform {

void SleepMs(uint32_t milliseconds)
{
    // Split because tv_nsec must stay below one second: 2500 ms becomes 2 s and 500000000 ns.
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the unslept time in left, so the repeat sleeps only the
    // rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

std::string EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string AbsoluteDirectory(const std::string& path)
{
    try {
        std::error_code error;
        if (path.empty() || !std::filesystem::is_directory(path, error))
            return std::string();
        std::string absolute = std::filesystem::absolute(path, error).string();
        // The error_code overloads report through error, and a failure becomes an empty result.
        return error ? std::string() : absolute;
    } catch (...) {
        return std::string();
    }
}

}  // namespace Platform
