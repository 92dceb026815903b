#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "serial/ByteReceiver.h"
#include "serial/ReceivedLines.h"

class SerialPort;
class ThreadFlag;

// The engine's channel to the modem on one serial port: writes commands in chunks of at
// most 12 bytes and keeps the received lines (ReceivedLines).
class ModemPort : public ByteReceiver {
public:
    // Asked while a write waits for the driver: true when the write is to be given up (the
    // port is being closed, the engine shuts down).
    using GiveUp = std::function<bool()>;

    using Unread = ReceivedLines::Unread;

    ModemPort();
    virtual ~ModemPort();

    bool Open(int32_t portNumber, int32_t baud, char parity, int32_t dataBits, int32_t stopBits);
    bool Close();
    std::string TakeLine();
    // Empties the line queue and the line begun, and returns what they held.
    Unread TakeUnread();
    // False when the text and its terminator could not all be handed to the driver (given up,
    // the device gone, the driver stuck): the modem then has only part of it, or none.
    bool WriteCommand(const char* text, int32_t terminator, const GiveUp& giveUp = GiveUp());
    // The same for a text that must reach the modem whole once begun (a piece): stop ends
    // it at once, giveUp only once the line has taken nothing for StallLimitMs (a line
    // that stopped taking output), never while the line takes it, however slowly.
    bool WriteWhole(const char* text, int32_t terminator, const GiveUp& stop, const GiveUp& giveUp);
    // Writes ESC (byte 27) alone: ends a text entry that the modem may still be in.
    bool WriteEscape(const GiveUp& giveUp = GiveUp());

    // True once the driver knows that the device has gone away (an unplugged USB modem)
    // or can no longer write: waits on this port need not go on.
    bool DeviceGone() const;

    // Fast pacing: a write hands its next chunk over the moment the driver has written the
    // one before, instead of pausing 100 ms whenever the driver is busy. Off by default.
    void SetFastPacing(bool fast);
    // Waits, at most milliseconds, while a received line has begun and not ended (so that a
    // line of the modem's own is not cut by an exchange that drops what is unread); true
    // when no line is begun.
    bool AwaitLineEnd(uint32_t milliseconds);
    // A flag set at the end of every received line (for a worker that sleeps until an
    // unsolicited line comes). Set before Open, as the event thread reads it.
    void SetLineSignal(std::shared_ptr<ThreadFlag> signal) { LineSignal = std::move(signal); }
    // Waits until a line has been queued since the last wait (or one is queued), at most
    // milliseconds; true when one came.
    bool WaitForLine(uint32_t milliseconds);

    int32_t PortNumber() const;

    static constexpr uint32_t EventMask = 9;
    static constexpr int32_t LongestLine = ReceivedLines::LongestLine;
    static constexpr int32_t LongestCommand = 1023;
    static constexpr int32_t ChunkSize = 12;
    static constexpr uint32_t BusyPauseMs = 100;
    // How long one chunk may find the driver busy before the command is given up: well
    // above the driver's own bound for writing a chunk (1000 ms per byte plus 1000 ms).
    static constexpr uint64_t BusyLimitMs = 30000;
    // How long a chunk of a whole write may find the driver busy before a give-up counts:
    // the driver takes a chunk of a line that flows within a few pauses.
    static constexpr uint64_t StallLimitMs = 2000;
    static constexpr int32_t CtrlZ = 1;
    static constexpr const char* Prompt = ReceivedLines::Prompt;

private:
    ModemPort(const ModemPort&) = delete;
    ModemPort& operator=(const ModemPort&) = delete;

    // Called by the driver's event thread for every byte read.
    void OnByte(uint8_t byte, int32_t comNumber) override;
    bool Write(const char* text, int32_t terminator, const GiveUp& stop, const GiveUp& giveUpWhenStalled);
    bool WriteChunk(const char* bytes, int32_t count, const GiveUp& stop, const GiveUp& giveUpWhenStalled);

    ReceivedLines Lines;
    std::atomic<bool> FastPacing{false};
    std::shared_ptr<ThreadFlag> LineSignal;
    std::atomic<bool> LineBegun{false};
    // Declared last, so that it is destroyed first: its event thread ends before the
    // splitter and the queue it feeds go.
    std::unique_ptr<SerialPort> Driver;
    // The port number of the open port, -1 when closed (named apart from PortNumber()).
    std::atomic<int32_t> OpenPortNumber;
};
