/*
 * Keeps one file descriptor in Handle, where -1 stands for no file. Open fills it and Close resets
 * it; reading the length, seeking and writing test it first, so on a closed object they just
 * report failure. Seeks and writes share the descriptor's one offset.
 */
#include "support/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

LogFile::LogFile() : Handle(-1) {}

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const char* path, bool truncate)
{
    // A failed open therefore leaves the object closed, not on the earlier file.
    Close();
    // No O_APPEND: the log writes over its own start when it wraps.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    Handle = fd;
    return true;
}

void LogFile::Close()
{
    if (Handle >= 0)
        ::close(static_cast<int>(Handle));
    Handle = -1;
}

bool LogFile::IsOpen() const { return Handle >= 0; }

int64_t LogFile::Length()
{
    struct stat info {};
    if (Handle < 0 || ::fstat(static_cast<int>(Handle), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

bool LogFile::SeekToStart() { return Handle >= 0 && ::lseek(static_cast<int>(Handle), 0, SEEK_SET) == 0; }

bool LogFile::SeekToEnd() { return Handle >= 0 && ::lseek(static_cast<int>(Handle), 0, SEEK_END) >= 0; }

size_t LogFile::Write(const char* data, size_t size)
{
    if (Handle < 0)
        return 0;
    size_t done = 0;
    // One write() in practice; the loop only picks up after a signal or a short write.
    while (done < size) {
        ssize_t n = ::write(static_cast<int>(Handle), data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 must end the loop too, or it could spin; the caller sees the shortfall in
        // the count, such as 60 of 100.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool LocalTimeNow(std::tm& out)
{
    std::time_t now = std::time(nullptr);
    return localtime_r(&now, &out) != nullptr;
}
