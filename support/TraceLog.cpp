#include "support/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

#include "support/LogFile.h"
#include "support/SettingsFile.h"

namespace {

const char OpeningBanner[] = "\r\n\r\n\r\nNEW WRITE BEGIN\r\n";
const char WrapBanner[] = "***********OUT MAX LEN SEEK TO BEGIN************\r\n\r\n";
const size_t StampLength = 13;  // "%H:%M:%S(%d)\t"

int32_t ClampSize(int64_t size)
{
    // An earlier file of 2 GiB or more still only has to make the next line wrap.
    return size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(size);
}

// Writes the time stamp of now (StampLength characters and a NUL) to out.
void WriteStamp(char* out)
{
    std::tm now{};
    if (!LocalTimeNow(now) || std::strftime(out, StampLength + 1, "%H:%M:%S(%d)\t", &now) != StampLength)
        std::memcpy(out, "00:00:00(00)\t", StampLength + 1);
}

}  // namespace

TraceLog::TraceLog() : ToFile(0), Override(1), Opened(false), Size(0), Message{}, Line{} {}

TraceLog::~TraceLog()
{
    Opened.store(false);
    File.reset();
}

TraceLog& TraceLog::Instance()
{
    static TraceLog log;
    return log;
}

namespace {
// Built while the program or library is being loaded, on the one thread that loads it, so
// that no two threads ever meet in the static's guard: a thread that waits there is
// registered with the thread runtime on Windows, a record that outlives the library.
TraceLog& LoadTimeLog = TraceLog::Instance();
}  // namespace

void TraceLog::LoadSettings(const char* logPath, const char* settingsPath)
{
    ToFile.store(SettingsFile::ReadInt("OutputInfoToFile", "ToFile", 0, settingsPath));
    Override.store(SettingsFile::ReadInt("OutputInfoToFile", "Override", 1, settingsPath));
    if (ToFile.load() != 0)
        Open(logPath);
}

void TraceLog::Open(const char* logPath)
{
    if (logPath == nullptr)
        return;
    // The C runtime sets up its time zone when first asked for a local time, and under Wine
    // that loads a library, which waits for the loader lock. Done here, on the thread that
    // opens the log (a host's call), so that a worker never does it with the log's lock held
    // while an unload holds the loader lock and waits for the worker and the log.
    char stamp[StampLength + 1];
    WriteStamp(stamp);
    // Taken so that a second Open cannot pull the file away from a Print in progress.
    LockHolder hold(LogLock);

    // A retried engine start finds the log already open: the same file stays open where it
    // is (emptying it would lose the lines of the failed attempt); another path closes the
    // earlier file and follows the new one as a first Open would.
    if (Opened.load() && OpenPath == logPath)
        return;
    Opened.store(false);
    if (!File)
        File.reset(new (std::nothrow) LogFile);
    if (!File)
        return;
    File->Close();
    try {
        OpenPath = logPath;
    } catch (...) {
        return;
    }
    if (!File->Open(logPath, Override.load() != 0))
        return;

    Size.store(0);
    int64_t length = File->Length();
    if (length > 0) {
        size_t written = 0;
        if (File->SeekToEnd())
            written = File->Write(OpeningBanner, sizeof OpeningBanner - 1);
        Size.store(ClampSize(length + static_cast<int64_t>(written)));
    }
    Opened.store(true);
}

void TraceLog::Print(const char* format, ...)
{
    if (!Opened.load())
        return;
    if (ToFile.load() == 0)
        return;

    LockHolder hold(LogLock);
    if (!File || !File->IsOpen())
        return;

    if (Size.load() > WrapLimit && File->SeekToStart()) {
        // The file keeps its length: older lines beyond the new position stay until written over.
        Size.store(static_cast<int32_t>(File->Write(WrapBanner, sizeof WrapBanner - 1)));
    }

    Message[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        int formatted = std::vsnprintf(Message, sizeof Message, format, args);
        va_end(args);
        if (formatted < 0)
            Message[0] = '\0';
    }
    Message[MessageCapacity] = '\0';

    WriteStamp(Line);
    size_t length = std::strlen(Message);
    std::memcpy(Line + StampLength, Message, length);
    length += StampLength;
    Line[length++] = '\r';
    Line[length++] = '\n';

    // Only what reached the file counts, so that LogSize stays the position of the next line.
    size_t written = File->Write(Line, length);
    Size.store(ClampSize(static_cast<int64_t>(Size.load()) + static_cast<int64_t>(written)));
}

int32_t TraceLog::LogSize() const { return Size.load(); }

bool TraceLog::IsOpen() const { return Opened.load(); }
