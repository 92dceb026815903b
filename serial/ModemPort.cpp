#include "serial/ModemPort.h"

#include <cstring>
#include <new>

#include "serial/SerialPort.h"
#include "support/Platform.h"
#include "support/ThreadFlag.h"
#include "support/TraceLog.h"

ModemPort::ModemPort() : OpenPortNumber(-1) {}

// The engine closes a port before it destroys it; a driver still running here is stopped
// all the same, so that its thread never calls into a destroyed object.
ModemPort::~ModemPort()
{
    Close();
}

bool ModemPort::Open(int32_t portNumber, int32_t baud, char parity, int32_t dataBits, int32_t stopBits)
{
    // Open already: the settings of the call that opened it stay.
    if (portNumber == OpenPortNumber.load() && portNumber != -1)
        return true;
    OpenPortNumber.store(portNumber);

    if (!Driver) {
        try {
            Driver.reset(new SerialPort());
        } catch (...) {
            Close();
            return false;
        }
    }
    Driver->SetFastPacing(FastPacing.load());
    const int32_t comNumber = portNumber + 1;
    const int32_t result = Driver->InitPort(this, comNumber, baud, parity, dataBits, stopBits, EventMask);
    TraceLog::Instance().Print("InitPort COM%d baud:%d parity:'%c' databit:%d stopbit:%d Ret:%d",
                               comNumber, baud, parity, dataBits, stopBits, result);
    if (result == 0) {
        Close();
        return false;
    }
    Lines.Restart();
    if (!Driver->Start()) {
        Close();
        return false;
    }
    return true;
}

bool ModemPort::Close()
{
    if (Driver) {
        Driver->Stop();
        Driver.reset();
    }
    OpenPortNumber.store(-1);
    return true;
}

void ModemPort::SetFastPacing(bool fast)
{
    FastPacing.store(fast);
    if (Driver)
        Driver->SetFastPacing(fast);
}

std::string ModemPort::TakeLine() { return Lines.TakeLine(); }

ModemPort::Unread ModemPort::TakeUnread() { return Lines.TakeUnread(); }

bool ModemPort::WaitForLine(uint32_t milliseconds) { return Lines.WaitForLine(milliseconds); }

bool ModemPort::WriteEscape(const GiveUp& giveUp)
{
    if (!Driver)
        return true;
    const char escape = 27;
    if (!WriteChunk(&escape, 1, giveUp, GiveUp()))
        return false;
    TraceLog::Instance().Print("WRITE: <ESC>");
    return true;
}

bool ModemPort::WriteCommand(const char* text, int32_t terminator, const GiveUp& giveUp)
{
    return Write(text, terminator, giveUp, GiveUp());
}

bool ModemPort::WriteWhole(const char* text, int32_t terminator, const GiveUp& stop, const GiveUp& giveUp)
{
    return Write(text, terminator, stop, giveUp);
}

bool ModemPort::Write(const char* text, int32_t terminator, const GiveUp& stop, const GiveUp& giveUpWhenStalled)
{
    if (!Driver)
        return true;
    if (text == nullptr)
        text = "";
    char work[LongestCommand + 1];
    size_t length = 0;
    while (length < static_cast<size_t>(LongestCommand) && text[length] != '\0')
        ++length;
    std::memcpy(work, text, length);
    work[length] = static_cast<char>(terminator == CtrlZ ? 26 : 13);
    const int32_t total = static_cast<int32_t>(length) + 1;

    for (int32_t offset = 0; offset < total;) {
        const int32_t chunk = total - offset < ChunkSize ? total - offset : ChunkSize;
        if (!WriteChunk(work + offset, chunk, stop, giveUpWhenStalled))
            return false;
        offset += chunk;
    }
    TraceLog::Instance().Print("WRITE: %s", text);
    return true;
}

// Hands one chunk to the driver, waiting while it is busy with the previous one. The wait
// ends when the write is given up, when the driver finds its device gone, or when the
// driver has stayed busy for far longer than any write of its own can take (its event
// thread no longer serves writes). stop is asked before every pause, so a close or a
// shutdown ends the wait within one pause; giveUpWhenStalled only once the chunk has found
// the driver busy for StallLimitMs.
bool ModemPort::WriteChunk(const char* bytes, int32_t count, const GiveUp& stop, const GiveUp& giveUpWhenStalled)
{
    const uint64_t start = Platform::MonotonicMs();
    for (;;) {
        int32_t answer = Driver->Write(bytes, static_cast<uint8_t>(count));
        if (answer == SerialPort::WriteBusy) {
            if (stop && stop())
                return false;
            if (giveUpWhenStalled && Platform::MonotonicMs() - start >= StallLimitMs && giveUpWhenStalled())
                return false;
            if (FastPacing.load())
                Driver->WaitHandOffEnd(BusyPauseMs);
            else
                Platform::SleepMs(BusyPauseMs);
            answer = Driver->Write(bytes, static_cast<uint8_t>(count));
        }
        if (answer == SerialPort::WriteAccepted)
            return true;
        if (answer != SerialPort::WriteBusy)
            return false;
        if (Driver->DeviceGone() || Platform::MonotonicMs() - start >= BusyLimitMs)
            return false;
    }
}

bool ModemPort::DeviceGone() const
{
    return Driver && Driver->DeviceGone();
}

int32_t ModemPort::PortNumber() const
{
    return OpenPortNumber.load();
}

void ModemPort::OnByte(uint8_t byte, int32_t)
{
    Lines.OnByte(byte);
    if (byte == '\n') {
        LineBegun.store(false);
        if (LineSignal) LineSignal->Set();
    } else {
        // A CR is a line end begun: its LF is still to come.
        LineBegun.store(true);
    }
}

bool ModemPort::AwaitLineEnd(uint32_t milliseconds)
{
    const uint64_t deadline = Platform::MonotonicMs() + milliseconds;
    while (LineBegun.load()) {
        if (Platform::MonotonicMs() >= deadline) return false;
        Platform::SleepMs(5);
    }
    return true;
}
