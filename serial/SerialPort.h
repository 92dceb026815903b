#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/ByteReceiver.h"
#include "support/Lock.h"
#include "support/ThreadFlag.h"

// One serial port opened for non-blocking (overlapped) input and output, with its event
// thread: the thread waits at once for received data, for the end request and for a write
// request; it reads the input one byte at a time and hands every byte to the owner, and it
// writes the bytes that Write handed over, one hand-off at a time. Every failed system call
// on the port is written to the trace log with the system's text for the error.
//
// When the device goes away (an unplugged USB modem) the thread reports that once, stops
// reading, refuses all further writes and waits only for the end request (DeviceGone).
//
// The platform state (handles and records, or descriptors) lives in SerialPort_win.cpp or
// SerialPort_posix.cpp.
class SerialPort {
public:
    // Comm events of the event mask.
    static constexpr uint32_t EventRxChar = 0x0001;
    static constexpr uint32_t EventCts = 0x0008;
    static constexpr uint32_t AllEvents = 0x01FF;

    // Answers of Write.
    static constexpr int32_t WriteRefused = 0;
    static constexpr int32_t WriteBusy = 1;
    static constexpr int32_t WriteAccepted = 2;

    static constexpr int32_t QueueSize = 512;
    static constexpr uint32_t TimeoutMs = 1000;
    static constexpr uint32_t PauseMs = 10;
    // Opening and the start of the event thread purge both directions; a write purges
    // nothing (see SendPending).
    static constexpr uint32_t PurgeAll = 0x0F;
    static constexpr int32_t ThreadExitCode = 100;
    // How long a stop waits for an event thread whose body has returned to leave this
    // module's code, where the thread cannot end (a Windows unload).
    static constexpr uint32_t LeaveWaitMs = 2000;
    // How long Start waits for the event thread to begin, and a stop for its body to end.
    static constexpr uint32_t BeginWaitMs = 2000;
    static constexpr uint32_t EndWaitMs = 10000;

    SerialPort();
    virtual ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens and configures COM comNumber; 1 when the port is open (also when a configuration
    // step failed: that step is reported), 0 when it cannot be opened (the device's path and
    // the system's error are logged).
    int32_t InitPort(ByteReceiver* owner, int32_t comNumber, int32_t baud, char parity,
                     int32_t dataBits, int32_t stopBits, uint32_t eventMask);
    // Starts the event thread; false when it cannot be started.
    bool Start();
    // 0 refused (no open port, no bytes, or the device is gone), 1 busy (the previous
    // hand-off is not written yet), 2 accepted. One writing thread at a time.
    int32_t Write(const char* bytes, uint8_t count);
    // Ends the event thread and closes the port; safe at any time and more than once.
    void Stop();

    // True once the event thread found the device gone; cleared by the next InitPort.
    bool DeviceGone() const;

    // Fast pacing: the event thread goes back to its wait at once when it has drained its
    // input, instead of pausing 10 ms (which holds back a hand-off offered meanwhile).
    void SetFastPacing(bool fast) { FastPacing.store(fast); }

    // Waits until the hand-off in progress has been written (or dropped), at most
    // milliseconds; true when that was signalled. For a writer that does not want to poll.
    bool WaitHandOffEnd(uint32_t milliseconds);

private:
    struct OsState;

    // Platform part.
    void EndEventThread();
    void CloseDevice();
    void SignalWrite();
    void EventThread();
    void ReceiveBytes();
    // Windows: clears the port's error state after a failed call (the device counts as gone
    // when even that fails).
    void ClearLineError();
    void SendPending();
    // The system's text for an error code (the platform's own wording).
    static std::string SystemErrorText(uint32_t code);
    // Codes that mean that the device itself has gone away.
    static bool IsGoneCode(uint32_t code);

    // Shared part.
    static std::string Format(const char* format, ...);
    // Writes the failure report of label for code, unless the device is known to be gone
    // (then it has been reported once already); a code that means "gone" marks it so.
    void ReportFailure(const char* label, uint32_t code);
    // Marks the device gone, reporting label and code first when this is the first news.
    void MarkGone(const char* label, uint32_t code);
    void WriteReport(const char* label, uint32_t code);
    // A device that did not open: its path and why, in the system's words (the classic
    // InitPort line that follows names neither).
    void ReportOpenFailure(const std::string& path, const char* what, uint32_t code);
    // The hand-off has been written or dropped: the next may come.
    void EndHandOff();

    Lock PortLock;
    // Written under PortLock by InitPort and by Stop; read by Write on the writer's thread.
    std::atomic<bool> PortOpen{false};
    std::atomic<bool> Gone{false};
    ByteReceiver* Owner = nullptr;
    int32_t ComNumber = 0;
    uint32_t EventMask = 0;
    char WriteBuffer[QueueSize] = {};
    std::atomic<uint8_t> WriteLength{0};
    std::atomic<bool> FastPacing{false};
    // Set by EndHandOff; null where the platform could not make one (the writer then polls).
    std::shared_ptr<ThreadFlag> HandOffEnded = ThreadFlag::Create(false);
    std::unique_ptr<OsState> Os;
};
