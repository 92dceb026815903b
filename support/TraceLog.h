#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "support/Lock.h"

#if defined(__GNUC__)
#define MORVIK_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MORVIK_PRINTF_FORMAT(fmt, args)
#endif

class LogFile;

// The process-wide trace log MorvikOut.txt: one time-stamped line per Print, written
// with a single write, wrapping to the start of the file at 5 MiB.
class TraceLog {
public:
    TraceLog();
    virtual ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // The one log of the process. Constructed on first use; whoever must be destroyed
    // before the log calls this during its own construction.
    static TraceLog& Instance();

    // Reads ToFile and Override from [OutputInfoToFile] and opens the log when ToFile != 0.
    void LoadSettings(const char* logPath, const char* settingsPath);
    void Open(const char* logPath);
    void Print(const char* format, ...) MORVIK_PRINTF_FORMAT(2, 3);

    int32_t LogSize() const;
    bool IsOpen() const;

    // A LogSize above this makes the next Print go back to the start of the file.
    static constexpr int32_t WrapLimit = 5242879;
    static constexpr int MessageCapacity = 4096;

private:
    // Read by Print without the lock: written by LoadSettings and Open only.
    std::atomic<int32_t> ToFile;
    std::atomic<int32_t> Override;
    std::atomic<bool> Opened;

    // Guarded by LogLock; Size is atomic so that LogSize() can be read from any thread.
    std::atomic<int32_t> Size;
    std::unique_ptr<LogFile> File;
    std::string OpenPath;
    char Message[MessageCapacity + 1];
    char Line[13 + MessageCapacity + 2];
    Lock LogLock;
};
