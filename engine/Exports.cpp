// The functions of the library: the twelve, the outcomes, what the modems receive, then a
// modem's network state. Each checks its arguments in
// its order, hands over to the engine, and never lets an exception reach the host: out of
// memory, or any other failure, is a refusal (0; -2 for GetSmsStatus).
#define MORVIK_API
#include "Morvik.h"

#include "encoding/AnsiCodePage.h"
#include "engine/Application.h"
#include "support/TraceLog.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int32_t PortCount = ATComm::PortCount;

// Valid ports are 0 to 31, the indexes of the engine's port table.
bool ValidPort(int32_t port) { return port >= 0 && port < PortCount; }

// A null pointer goes only with a size of 0; a negative size is no size.
bool BufferFits(const char* buffer, int32_t size) { return size >= 0 && (buffer != nullptr || size == 0); }

// Copies as much of the text as fits with its NUL, ending at a character's boundary.
void CopyText(const std::string& text, char* buffer, int32_t size)
{
    // With no room even for the NUL nothing is written, so a null buffer or a size of 0 simply
    // leaves this text out.
    if (buffer == nullptr || size <= 0) return;
    const size_t room = static_cast<size_t>(size) - 1;
    size_t length = 0;
    while (length < text.size()) {
        // Steps over whole characters, so a two-byte one is never split: with size 6, room is 5,
        // and of three two-byte characters two are copied and the NUL goes to index 4. The loop
        // needs CharLength to return at least 1 to come to an end.
        const size_t next = length + AnsiCodePage::CharLength(text.data() + length, text.size() - length);
        if (next > room) break;
        length = next;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
}

ATComm& Engine() { return Application::Engine(); }

}  // namespace

extern "C" {

// Opens the port on the calling thread, after starting the engine if need be. A port out of range
// is told apart from other refusals by error 3 in LastError. The port's worker is started only
// after OpenPort has returned 1, so a failed opening leaves none behind.
int32_t MORVIK_CALL OpenSms(int32_t port)
{
    try {
        ATComm& engine = Engine();
        if (!ValidPort(port)) {
            engine.LastError.store(3);
            return 0;
        }
        if (!engine.EnsureStarted()) return 0;
        const int32_t result = engine.OpenPort(port);
        if (result == 1) engine.StartPortWorker(port);
        return result;
    } catch (...) {
        return 0;
    }
}

// Only queues the request, which a worker serves later, so a return from here does not mean that
// the port is closed. The port goes to QueueClose as given, without a range check here.
int32_t MORVIK_CALL CloseSms(int32_t port)
{
    try {
        return Engine().QueueClose(port);
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL GetSmsError(void) { return Engine().LastError.load(); }

// The answer is -2 whatever happens; the one effect is that a valid port gets the engine started.
int32_t MORVIK_CALL GetSmsStatus(int32_t port)
{
    try {
        if (ValidPort(port)) Engine().EnsureStarted();
    } catch (...) {
    }
    return -2;
}

// The result concerns the queueing only. What became of the message is learned later through
// GetSmsOutcome.
int32_t MORVIK_CALL SendSms(int32_t port, int32_t tag, const char* phone, const char* text)
{
    try {
        return Engine().QueueMessage(port, tag, phone, text);
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL SetSmsReadProc(void* proc, void* context)
{
    Engine().SetReadProc(proc, context);
    return 1;
}

// The second argument is unnamed and has no effect: a valid port and a started engine are enough
// for 1.
int32_t MORVIK_CALL SetSmsDevType(int32_t port, int32_t)
{
    try {
        if (!ValidPort(port)) return 0;
        return Engine().EnsureStarted() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// The port only has to pass the range check; ClearSendQueue takes no port and works on the one
// send queue that all ports share.
int32_t MORVIK_CALL ClearSmsSendBuf(int32_t port)
{
    try {
        if (!ValidPort(port)) return 0;
        ATComm& engine = Engine();
        if (!engine.EnsureStarted()) return 0;
        engine.ClearSendQueue();
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL ClearSmsRecvBuf(int32_t port)
{
    try {
        if (!ValidPort(port)) return 0;
        ATComm& engine = Engine();
        if (!engine.EnsureStarted()) return 0;
        // Receive is written by the engine's start, so it may be read only after EnsureStarted has
        // succeeded. With receiving off there is nothing to clear, and the call still counts as
        // done.
        if (engine.Receive.Enabled) engine.ClearReceived(port);
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL CancelSmsSend(int32_t)
{
    try {
        return Engine().EnsureStarted() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// There is one mode for all ports, and the value is stored as given, without a range check.
int32_t MORVIK_CALL SetSmsNationalMode(int32_t mode)
{
    try {
        ATComm& engine = Engine();
        if (!engine.EnsureStarted()) return 0;
        engine.SetNationalMode(mode);
        return 1;
    } catch (...) {
        return 0;
    }
}

// The shutdown flag is set before anything that could fail, so the engine is shut down
// whatever happens after it: the result stays 1.
int32_t MORVIK_CALL FreeSmsRes(void)
{
    try {
        Engine().EngineShutdown();
    } catch (...) {
    }
    return 1;
}

// The outcomes need no engine start: they are there to be read also before the first send
// and after FreeSmsRes.
int32_t MORVIK_CALL GetSmsOutcome(int32_t* port, int32_t* tag, int32_t* outcome, int32_t* sent, int32_t* pieces,
                                  int32_t* cause)
{
    try {
        OutcomeQueue::Result result;
        if (!Engine().Outcomes.Take(result)) return 0;
        // Pairs each pointer with its value so that one loop can hold the null test: a host passes
        // null for the fields it does not want.
        const std::pair<int32_t*, int32_t> fields[] = {{port, result.Port},     {tag, result.Tag},
                                                       {outcome, result.Outcome}, {sent, result.Sent},
                                                       {pieces, result.Pieces}, {cause, result.Cause}};
        for (const auto& field : fields) {
            if (field.first != nullptr) *field.first = field.second;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL GetSmsPending(int32_t port)
{
    // Port -1 is let through to Pending as a case of its own; other ports out of range give -1,
    // which cannot be confused with a count.
    if (port != -1 && !ValidPort(port)) return -1;
    return Engine().Outcomes.Pending(port);
}

int32_t MORVIK_CALL GetSmsLostOutcomes(void)
{
    try {
        const int64_t lost = Engine().Outcomes.Lost();
        // The count is 64 bits wide and is capped instead of wrapping: 3000000000 lost outcomes
        // are given as 2147483647.
        return lost > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lost);
    } catch (...) {
        return 0;
    }
}

// What the modems received needs no engine start either: the queue is empty before it.
int32_t MORVIK_CALL GetSmsReceived(int32_t* port, char* sender, int32_t senderSize, char* text, int32_t textSize,
                                   char* sentAt, int32_t sentAtSize)
{
    try {
        // All three buffers are checked before the queue is touched, so a bad argument costs the
        // host no message.
        if (!BufferFits(sender, senderSize) || !BufferFits(text, textSize) || !BufferFits(sentAt, sentAtSize))
            return 0;
        int32_t result = 0;
        int32_t taken = 0;
        Engine().Received.TakeMessage([&](const ReceivedQueue::Message& message) {
            size_t missing = 0;
            // The size test needs the converted text, because a character can take a different
            // number of bytes in the code page than in UTF-8.
            const std::string converted = AnsiCodePage::FromUtf8(message.Text.data(), message.Text.size(), missing);
            // The text is handed over whole or not at all. A text of 10 bytes with textSize 10
            // gives -11, the size needed with the NUL; with textSize 11 it fits. A textSize of 0
            // therefore asks for the size.
            if (converted.size() >= static_cast<size_t>(textSize)) {
                // Guards the cast: from INT32_MAX bytes on, the size plus its NUL no longer fits
                // an int32_t, so the result stays at -2147483647.
                result = converted.size() >= static_cast<size_t>(INT32_MAX) ? INT32_MIN + 1
                                                                            : -static_cast<int32_t>(converted.size() + 1);
                return false;
            }
            // Comes after the size test, so a call refused for a small buffer does not log the
            // replaced characters.
            if (missing > 0) {
                TraceLog::Instance().Print("GetSmsReceived port:%d from:%s: %u characters are not in code page %u; "
                                           "they are given as '?'",
                                           message.Port, message.Sender.c_str(), static_cast<unsigned>(missing),
                                           static_cast<unsigned>(AnsiCodePage::Identifier()));
            }
            CopyText(converted, text, textSize);
            size_t senderMissing = 0;
            const std::string from = AnsiCodePage::FromUtf8(message.Sender.data(), message.Sender.size(), senderMissing);
            // Unlike the text, the sender and the time are cut to their buffers without a refusal.
            CopyText(from, sender, senderSize);
            CopyText(message.SentAt, sentAt, sentAtSize);
            if (port != nullptr) *port = message.Port;
            // Kept apart from the host's port pointer, which may be null, because the wake after
            // TakeMessage needs the port.
            taken = message.Port;
            result = 1;
            return true;
        });
        // The worker deletes what was taken from the modem.
        if (result == 1) Engine().WakeWorkerOf(taken);
        return result;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL GetSmsReport(int32_t* port, int32_t* tag, int32_t* piece, int32_t* pieces, int32_t* status,
                                 char* doneAt, int32_t doneAtSize)
{
    try {
        if (!BufferFits(doneAt, doneAtSize)) return 0;
        int32_t taken = 0;
        // This callback has no way to refuse: a doneAt buffer that is too small gets a shortened
        // time, and the report still counts as taken.
        const bool found = Engine().Received.TakeReport([&](const ReceivedQueue::Report& report) {
            const std::pair<int32_t*, int32_t> fields[] = {{port, report.Port},     {tag, report.Tag},
                                                           {piece, report.Piece},   {pieces, report.Pieces},
                                                           {status, report.Status}};
            for (const auto& field : fields) {
                if (field.first != nullptr) *field.first = field.second;
            }
            CopyText(report.DoneAt, doneAt, doneAtSize);
            taken = report.Port;
        });
        if (!found) return 0;
        Engine().WakeWorkerOf(taken);
        return 1;
    } catch (...) {
        return 0;
    }
}

// The caller waits for the worker's exchange with the modem, at most 10 s.
int32_t MORVIK_CALL GetSmsPortState(int32_t port, int32_t* registered, int32_t* signal, char* network,
                                    int32_t networkSize)
{
    try {
        ATComm& engine = Engine();
        if (!ValidPort(port)) {
            engine.LastError.store(3);
            return 0;
        }
        // A bad buffer is refused before the worker is asked, so the host does not wait for an
        // answer it could not receive. Unlike a bad port, it sets no error code here.
        if (!BufferFits(network, networkSize)) return 0;
        // Filled locally first, so the host's variables stay untouched when AskPortState fails.
        PortState state;
        if (!engine.AskPortState(port, state)) return 0;
        if (registered != nullptr) *registered = state.Registered;
        if (signal != nullptr) *signal = state.Signal;
        size_t missing = 0;
        // A network name too long for the buffer is cut at a character's boundary and the call
        // still returns 1.
        CopyText(AnsiCodePage::FromUtf8(state.Network.data(), state.Network.size(), missing), network, networkSize);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
