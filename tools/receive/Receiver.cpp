/*
 * Opens the ports in turn, then polls the library: each look takes the waiting messages first and
 * the reports after them, and every record is written and flushed before the next is taken. A
 * failed write ends the loop and turns the result into Failed. TakeMessage keeps the count and the
 * time of the last message, from which Run works out how long to hold back the shutdown. Records
 * go to standard output, notes on progress to standard error.
 */
#include "Receiver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ErrorText.h"
#include "StopRequest.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto LookEvery = std::chrono::milliseconds(20);
// The library deletes a taken message from the modem on a later pass of its worker; a
// shutdown before that leaves it stored, to be handed over again at the next opening.
constexpr auto DeleteTime = std::chrono::seconds(1);
constexpr int32_t SenderSize = 128;
constexpr int32_t TimeSize = 64;

std::string PortName(int32_t port) { return "COM" + std::to_string(port + 1); }

std::string Count(long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

// Keeps references to both arguments, so they must outlive the receiver.
Receiver::Receiver(MorvikLibrary& library, const ReceiveOptions& options)
    : Library(library), Options(options), Line(options.Json), TextBuffer(4096)
{
}

ReceiveExit Receiver::Run()
{
    for (const int32_t port : Options.Ports) {
        const ReceiveExit opened = Open(port);
        if (opened != ReceiveExit::Listened) {
            // One port that fails ends the run, so the library is shut down here too, for the sake
            // of ports opened before it.
            Library.FreeSmsRes();
            return opened;
        }
    }
    Note(Options.Seconds < 0 ? "listening until Ctrl-C"
                             : "listening for " + std::to_string(Options.Seconds) + " s");
    // Without a time limit this is simply the present moment, and the loop does not look at it.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(Options.Seconds < 0 ? 0 : Options.Seconds);
    // A look before the loop: with --seconds 0 the loop body does not run, and what is waiting is
    // still printed.
    bool written = TakeAll();
    while (written && !StopRequest::Requested() && (Options.Seconds < 0 || Clock::now() < end)) {
        std::this_thread::sleep_for(LookEvery);
        written = TakeAll();
    }
    // Waits only for the rest of the second since the last message: one taken 300 ms ago leaves
    // 700 ms. Reports alone cause no wait.
    if (Messages > 0) std::this_thread::sleep_until(std::max(Clock::now(), LastTaken + DeleteTime));
    Library.FreeSmsRes();
    Note("stopped: " + Count(Messages, "message", "messages") + " and " + Count(Reports, "report", "reports") +
         " printed");
    return written ? ReceiveExit::Listened : ReceiveExit::Failed;
}

ReceiveExit Receiver::Open(int32_t port)
{
    Note("opening port " + std::to_string(port) + " (" + PortName(port) +
         "); a modem that does not answer holds this for about 10 s");
    const int32_t opened = Library.OpenSms(port);
    const int32_t code = Library.GetSmsError();
    // A result of 1 is not enough: with code 6 the port is open but its modem gave no answer.
    if (opened == 1 && code != 6) {
        Note(PortName(port) + " is open");
        return ReceiveExit::Listened;
    }
    if (opened == 1) {
        Note("the modem on " + PortName(port) + " did not answer: " + ErrorText::Code(code));
        return ReceiveExit::NoAnswer;
    }
    Note(PortName(port) + " did not open: " + ErrorText::Code(code) +
         (code == 4 ? "; on Linux the [Devices] section of Morvik.ini beside the library names its device" : ""));
    return code == 4 ? ReceiveExit::NoDevice : ReceiveExit::Failed;
}

bool Receiver::TakeAll()
{
    int taken = 0;
    // Ends at 0 or -1. After -1 the reports are left alone, so nothing more is taken from the
    // library once a write has failed.
    while ((taken = TakeMessage()) == 1) {
    }
    if (taken < 0) return false;
    while ((taken = TakeReport()) == 1) {
    }
    return taken == 0;
}

int Receiver::TakeMessage()
{
    ReceivedMessage message;
    char sender[SenderSize] = {}, sentAt[TimeSize] = {};
    int32_t result = 0;
    // A text longer than the buffer stays in the library; once more with the room it names.
    for (int tries = 0; tries < 2; ++tries) {
        result = Library.GetSmsReceived(&message.Port, sender, SenderSize, TextBuffer.data(),
                                        static_cast<int32_t>(TextBuffer.size()), sentAt, TimeSize);
        // Growing helps only when the library asks for more than the buffer has. An answer of
        // -5000 to the first 4096 bytes resizes it to 5000 for the second try. The value is
        // widened before the minus sign because the lowest int32_t has no positive counterpart.
        if (result >= 0 || static_cast<size_t>(-static_cast<int64_t>(result)) <= TextBuffer.size()) break;
        TextBuffer.resize(static_cast<size_t>(-static_cast<int64_t>(result)));
    }
    if (result < 0) {
        Note("GetSmsReceived answered " + std::to_string(result) + " for a text buffer of " +
             std::to_string(TextBuffer.size()) + " bytes; the message stays in the library");
        return -1;
    }
    if (result == 0) return 0;
    message.Sender = sender;
    message.Text = TextBuffer.data();
    message.SentAt = sentAt;
    // Counted and timed before the printing: the message has left the library even if the write
    // fails, and Run must still allow for its deletion.
    ++Messages;
    LastTaken = Clock::now();
    return Print(Line.Of(message)) ? 1 : -1;
}

int Receiver::TakeReport()
{
    DeliveryReport report;
    char doneAt[TimeSize] = {};
    // Any answer other than 1 counts as no report waiting.
    if (Library.GetSmsReport(&report.Port, &report.Tag, &report.Piece, &report.Pieces, &report.Status, doneAt,
                             TimeSize) != 1)
        return 0;
    report.DoneAt = doneAt;
    ++Reports;
    return Print(Line.Of(report)) ? 1 : -1;
}

bool Receiver::Print(const std::string& line)
{
    // Flushed line by line, so that a reader on a pipe gets each record at once and a failure is
    // noticed while the record is still at hand.
    if (std::fputs(line.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
    // The library has let go of it: standard error is the last place it can go.
    Note("standard output failed; this was taken from the library and is not on it: " +
         line.substr(0, line.size() - 1));
    return false;
}

void Receiver::Note(const std::string& text) const
{
    std::fprintf(stderr, "morvik-receive: %s\n", text.c_str());
    std::fflush(stderr);
}
