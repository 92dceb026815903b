#include "serial/SerialPort.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "support/Platform.h"
#include "support/TraceLog.h"

int32_t SerialPort::Write(const char* bytes, uint8_t count)
{
    if (!PortOpen.load())
        return WriteRefused;
    if (count == 0 || bytes == nullptr)
        return WriteRefused;
    if (Gone.load())
        return WriteRefused;
    if (WriteLength.load() != 0)
        return WriteBusy;
    std::memset(WriteBuffer, 0, sizeof WriteBuffer);
    std::memcpy(WriteBuffer, bytes, count);
    // The length is stored only once the bytes are in place: the event thread reads the
    // buffer after it has seen the length.
    WriteLength.store(count);
    SignalWrite();
    return WriteAccepted;
}

bool SerialPort::DeviceGone() const
{
    return Gone.load();
}

void SerialPort::EndHandOff()
{
    WriteLength.store(0);
    if (HandOffEnded)
        HandOffEnded->Set();
}

bool SerialPort::WaitHandOffEnd(uint32_t milliseconds)
{
    if (!HandOffEnded) {
        Platform::SleepMs(milliseconds);
        return false;
    }
    return HandOffEnded->Wait(milliseconds);
}

// printf-style formatting into a buffer that grows to fit; empty when memory runs out.
std::string SerialPort::Format(const char* format, ...)
{
    std::string text;
    try {
        std::vector<char> buffer(256);
        for (;;) {
            va_list args;
            va_start(args, format);
            const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
            va_end(args);
            if (needed < 0)
                return text;
            if (static_cast<size_t>(needed) < buffer.size()) {
                text.assign(buffer.data(), static_cast<size_t>(needed));
                return text;
            }
            buffer.resize(static_cast<size_t>(needed) + 1);
        }
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

// The report has no length limit of its own (the trace log keeps the first 4096 characters
// of a line); a code without a system text is named by its number.
void SerialPort::WriteReport(const char* label, uint32_t code)
{
    std::string systemText = SystemErrorText(code);
    if (systemText.empty())
        systemText = Format("Unknown error %lu", static_cast<unsigned long>(code));
    const std::string report =
        Format("WARNING:  %s Failed with the following error: \n%s\nPort: %d\n", label,
               systemText.c_str(), ComNumber);
    if (!report.empty())
        TraceLog::Instance().Print("%s", report.c_str());
}

void SerialPort::ReportOpenFailure(const std::string& path, const char* what, uint32_t code)
{
    std::string systemText = SystemErrorText(code);
    if (systemText.empty())
        systemText = Format("Unknown error %lu", static_cast<unsigned long>(code));
    TraceLog::Instance().Print("InitPort COM%d: %s %s (error %lu: %s)", static_cast<int>(ComNumber), path.c_str(), what,
                               static_cast<unsigned long>(code), systemText.c_str());
}

void SerialPort::ReportFailure(const char* label, uint32_t code)
{
    if (Gone.load())
        return;
    if (IsGoneCode(code)) {
        MarkGone(label, code);
        return;
    }
    WriteReport(label, code);
}

void SerialPort::MarkGone(const char* label, uint32_t code)
{
    const bool known = Gone.exchange(true);
    // A hand-off that can no longer be written is dropped, so that its writer is not held.
    EndHandOff();
    if (!known)
        WriteReport(label, code);
}
