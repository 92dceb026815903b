#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/ByteReceiver.h"
#include "serial/LineReceiver.h"
#include "support/Lock.h"
#include "support/ThreadFlag.h"

class LineSplitter;
class SerialPort;

// The engine's channel to the modem on one serial port: writes commands in chunks of at
// most 12 bytes and keeps the received lines, without their line ends, in LineQueue.
//
// The modem's prompt for a PDU, "> " at the start of a line, has no line end: it is queued
// as the line "> " the moment its two bytes have come, so that it keeps its place among
// the answers.
class ModemPort : public ByteReceiver, public LineReceiver {
public:
    // Asked while a write waits for the driver: true when the write is to be given up (the
    // port is being closed, the engine shuts down).
    using GiveUp = std::function<bool()>;

    // What was received and not taken: the queued lines, and the bytes of a line that has
    // not ended yet.
    struct Unread {
        std::vector<std::string> Lines;
        std::string Partial;
    };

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
    // Writes ESC (byte 27) alone: ends a text entry that the modem may still be in.
    bool WriteEscape(const GiveUp& giveUp = GiveUp());

    // True once the driver knows that the device has gone away (an unplugged USB modem)
    // or can no longer write: waits on this port need not go on.
    bool DeviceGone() const;

    // Fast pacing: a write hands its next chunk over the moment the driver has written the
    // one before, instead of pausing 100 ms whenever the driver is busy. Off by default.
    void SetFastPacing(bool fast) { FastPacing.store(fast); }
    // Waits until a line has been queued since the last wait (or one is queued), at most
    // milliseconds; true when one came.
    bool WaitForLine(uint32_t milliseconds);

    int32_t PortNumber() const;

    static constexpr uint32_t EventMask = 9;
    static constexpr int32_t LongestLine = 1023;
    static constexpr int32_t LongestCommand = 1023;
    static constexpr int32_t ChunkSize = 12;
    static constexpr uint32_t BusyPauseMs = 100;
    // How long one chunk may find the driver busy before the command is given up: well
    // above the driver's own bound for writing a chunk (1000 ms per byte plus 1000 ms).
    static constexpr uint64_t BusyLimitMs = 30000;
    static constexpr int32_t CtrlZ = 1;
    static constexpr const char* Prompt = "> ";

private:
    ModemPort(const ModemPort&) = delete;
    ModemPort& operator=(const ModemPort&) = delete;

    // Called by the driver's event thread for every byte read.
    void OnByte(uint8_t byte, int32_t comNumber) override;
    // Called by the splitter, on the event thread, for every line.
    void OnLine(const char* bytes, int32_t count, bool complete) override;
    bool WriteChunk(const char* bytes, int32_t count, const GiveUp& giveUp);
    void QueueLine(std::string&& line);

    std::deque<std::string> LineQueue;
    Lock QueueLock;
    // Guards the splitter and the prompt state between the event thread, which feeds them,
    // and TakeUnread. Taken before QueueLock, never inside it.
    Lock SplitLock;
    std::unique_ptr<LineSplitter> Splitter;
    // At the start of a line, and whether the byte before was a '>' there.
    bool AtLineStart = true;
    bool PromptBegun = false;
    // Set at every queued line; null where the platform could not make one.
    std::shared_ptr<ThreadFlag> LineQueued = ThreadFlag::Create(false);
    std::atomic<bool> FastPacing{false};
    // Declared last, so that it is destroyed first: its event thread ends before the
    // splitter and the queue it feeds go.
    std::unique_ptr<SerialPort> Driver;
    // The port number of the open port, -1 when closed (named apart from PortNumber()).
    std::atomic<int32_t> OpenPortNumber;
};
