#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "serial/LineReceiver.h"
#include "serial/LineSplitter.h"
#include "support/Lock.h"
#include "support/ThreadFlag.h"

// The lines that a modem sent on one port, as the engine takes them: the received bytes are
// cut at CR LF and each line is queued without its line end. The modem's prompt for a PDU,
// "> " at the start of a line, has no line end: it is queued as the line "> " the moment its
// two bytes have come, so that it keeps its place among the answers. Fed by the port's event
// thread, taken by the engine's waits; thread-safe.
class ReceivedLines : private LineReceiver {
public:
    static constexpr int32_t LongestLine = 1023;
    static constexpr const char* Prompt = "> ";

    // What was received and not taken: the queued lines, and the bytes of a line that has
    // not ended yet.
    struct Unread {
        std::vector<std::string> Lines;
        std::string Partial;
    };

    ReceivedLines();
    virtual ~ReceivedLines();
    ReceivedLines(const ReceivedLines&) = delete;
    ReceivedLines& operator=(const ReceivedLines&) = delete;

    // A new opening: no line begun, at the start of a line. Queued lines stay.
    void Restart();
    void OnByte(uint8_t byte);
    // The oldest queued line, or the empty text.
    std::string TakeLine();
    // Empties the queue and the line begun, and returns what they held.
    Unread TakeUnread();
    // Waits until a line has been queued since the last wait (or one is queued), at most
    // milliseconds; true when one came.
    bool WaitForLine(uint32_t milliseconds);

    // The splitter's side, public for the tests of a line's treatment.
    LineReceiver& Receiver() { return *this; }

private:
    // Called by the splitter inside OnByte, with SplitLock held.
    void OnLine(const char* bytes, int32_t count, bool complete) override;
    void QueueLine(std::string&& line);

    // Guards the splitter and the prompt state. Taken before QueueLock, never inside it.
    Lock SplitLock;
    LineSplitter Splitter;
    bool AtLineStart = true;
    bool PromptBegun = false;
    Lock QueueLock;
    std::deque<std::string> Queue;
    // Set at every queued line; null where the platform could not make one.
    std::shared_ptr<ThreadFlag> LineQueued;
};
