#include "serial/ModemPort.h"

#include <cstring>
#include <new>

#include "serial/LineSplitter.h"
#include "serial/SerialPort.h"
#include "support/Platform.h"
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
    const int32_t comNumber = portNumber + 1;
    const int32_t result = Driver->InitPort(this, comNumber, baud, parity, dataBits, stopBits, EventMask);
    TraceLog::Instance().Print("InitPort COM%d baud:%d parity:'%c' databit:%d stopbit:%d Ret:%d",
                               comNumber, baud, parity, dataBits, stopBits, result);
    if (result == 0) {
        Close();
        return false;
    }
    if (!Splitter) {
        try {
            Splitter.reset(new LineSplitter(*this));
        } catch (...) {
            Close();
            return false;
        }
    }
    {
        LockHolder hold(SplitLock);
        Splitter->Reset();
        Splitter->SetDelimiter("\r\n", 2);
        AtLineStart = true;
        PromptBegun = false;
    }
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
    LockHolder hold(SplitLock);
    Splitter.reset();
    OpenPortNumber.store(-1);
    return true;
}

std::string ModemPort::TakeLine()
{
    std::string line;
    LockHolder hold(QueueLock);
    if (!LineQueue.empty()) {
        line.swap(LineQueue.front());
        LineQueue.pop_front();
    }
    return line;
}

ModemPort::Unread ModemPort::TakeUnread()
{
    Unread unread;
    LockHolder split(SplitLock);
    if (Splitter) {
        unread.Partial = Splitter->PendingBytes();
        Splitter->Reset();
    }
    AtLineStart = true;
    PromptBegun = false;
    LockHolder hold(QueueLock);
    unread.Lines.assign(std::make_move_iterator(LineQueue.begin()), std::make_move_iterator(LineQueue.end()));
    LineQueue.clear();
    return unread;
}

bool ModemPort::WriteEscape(const GiveUp& giveUp)
{
    if (!Driver)
        return true;
    const char escape = 27;
    if (!WriteChunk(&escape, 1, giveUp))
        return false;
    TraceLog::Instance().Print("WRITE: <ESC>");
    return true;
}

bool ModemPort::WriteCommand(const char* text, int32_t terminator, const GiveUp& giveUp)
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
        if (!WriteChunk(work + offset, chunk, giveUp))
            return false;
        offset += chunk;
    }
    TraceLog::Instance().Print("WRITE: %s", text);
    return true;
}

// Hands one chunk to the driver, waiting while it is busy with the previous one. The wait
// ends when the write is given up, when the driver finds its device gone, or when the
// driver has stayed busy for far longer than any write of its own can take (its event
// thread no longer serves writes). giveUp is asked before every pause, so a close or a
// shutdown ends the wait within one pause.
bool ModemPort::WriteChunk(const char* bytes, int32_t count, const GiveUp& giveUp)
{
    const uint64_t start = Platform::MonotonicMs();
    for (;;) {
        int32_t answer = Driver->Write(bytes, static_cast<uint8_t>(count));
        if (answer == SerialPort::WriteBusy) {
            if (giveUp && giveUp())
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
    LockHolder hold(SplitLock);
    if (!Splitter)
        return;
    if (PromptBegun && byte == ' ') {
        // The '>' before it is in the splitter as the start of a line: it goes with it.
        Splitter->Reset();
        PromptBegun = false;
        AtLineStart = false;
        try {
            QueueLine(Prompt);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    PromptBegun = AtLineStart && byte == '>';
    AtLineStart = false;
    const char c = static_cast<char>(byte);
    Splitter->Append(&c, 1);
}

void ModemPort::QueueLine(std::string&& line)
{
    {
        LockHolder hold(QueueLock);
        LineQueue.push_back(std::move(line));
    }
    if (LineQueued)
        LineQueued->Set();
}

bool ModemPort::WaitForLine(uint32_t milliseconds)
{
    {
        LockHolder hold(QueueLock);
        if (!LineQueue.empty())
            return true;
    }
    if (!LineQueued) {
        Platform::SleepMs(milliseconds);
        return false;
    }
    return LineQueued->Wait(milliseconds);
}

// Called inside OnByte, with SplitLock held.
void ModemPort::OnLine(const char* bytes, int32_t count, bool complete)
{
    AtLineStart = complete;
    if (count <= 0 || !complete)
        return;
    char work[LongestLine + 1];
    int32_t length = count < LongestLine ? count : LongestLine;
    std::memcpy(work, bytes, static_cast<size_t>(length));
    work[length] = '\0';
    // A line end is LF, or CR LF; a CR alone stays.
    if (length > 0 && work[length - 1] == '\n') {
        work[--length] = '\0';
        if (length > 0 && work[length - 1] == '\r')
            work[--length] = '\0';
    }
    if (length == 0)
        return;
    // The text ends at the first NUL: a line that begins with one is queued empty.
    try {
        QueueLine(std::string(work));
    } catch (const std::bad_alloc&) {
        // Out of memory: the line is dropped.
    }
}
