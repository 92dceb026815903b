#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// The trace log's file: opened for reading and writing with every kind of sharing allowed,
// written at its own position without buffering. Closed after construction.
class LogFile {
public:
    LogFile();
    virtual ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // truncate: create the file or empty it; otherwise open it as it is, or create it.
    bool Open(const char* path, bool truncate);
    void Close();
    bool IsOpen() const;

    // The file's length in bytes, -1 when it cannot be read.
    int64_t Length();
    bool SeekToStart();
    bool SeekToEnd();
    // Bytes written at the current position; size when the write went through whole.
    size_t Write(const char* data, size_t size);

private:
    intptr_t Handle;
};

// The local time of the calling moment; false when the platform cannot give it.
bool LocalTimeNow(std::tm& out);
