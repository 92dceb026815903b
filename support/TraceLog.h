#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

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
};
