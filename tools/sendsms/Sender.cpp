/*
 * Drives one sending run on a loaded library and turns what the library returns into result lines,
 * notes and an exit status. Run goes through Start, Open, Queue, WaitForOutcomes and Finish, then
 * Summary. Waiting holds the messages the library accepted, keyed by line, until TakeOutcomes or
 * Finish removes them; Results keeps what Report printed, and Summary reads it. The line doubles
 * as the library's tag, so lines must be unique within a run.
 */
#include "Sender.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "DeviceCheck.h"
#include "ErrorText.h"
#include "LibrarySettings.h"
#include "TextCheck.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds with one decimal, "10.3 s".
std::string Seconds(Clock::duration elapsed)
{
    // The conversion to double keeps the fraction: 10300 ms gives "10.3 s", where whole seconds
    // would give "10.0 s".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
    return text;
}

std::string Count(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Ports count from 0 and COM names from 1, so port 2 is shown as COM3. Library, options and
// progress are kept by reference and must outlive the Sender.
Sender::Sender(MorvikLibrary& library, const SendOptions& options, const Progress& progress)
    : Library(library), Options(options), Say(progress), PortName("COM" + std::to_string(options.Port + 1))
{
}

ExitStatus Sender::Run(const std::vector<OutgoingMessage>& messages)
{
    // A failed Start skips Open. Either one has by then reported a result for each message, so
    // only the shutdown and the summary are left.
    if (!Start(messages) || !Open(messages)) {
        Library.FreeSmsRes();
        return Summary(messages);
    }
    Queue(messages);
    // A wait that ended for want of an answer becomes gaveUp, which lets FromOutcome tell the
    // tool's own cut-off from other endings.
    Finish(!WaitForOutcomes());
    return Summary(messages);
}

// The first call that starts the library's engine.
bool Sender::Start(const std::vector<OutgoingMessage>& messages)
{
    if (Library.SetSmsNationalMode(Options.National) == 1) return true;
    const std::string why = "the library did not start: " + ErrorText::Code(Library.GetSmsError());
    Say.Note(why);
    // Nothing was queued, yet each message still gets its line, so a reader of standard output can
    // account for the whole batch.
    for (const OutgoingMessage& message : messages)
        Report(MessageResult::Unsent(message.Line, message.Phone, "not-sent", ExitStatus::Failed, why));
    return false;
}

bool Sender::Open(const std::vector<OutgoingMessage>& messages)
{
    Say.Note("opening port " + std::to_string(Options.Port) + " (" + PortName +
             "); a modem that does not answer holds this for about 10 s");
    const Clock::time_point start = Clock::now();
    const int32_t opened = Library.OpenSms(Options.Port);
    // Read straight after OpenSms, before another library call could change the error code. It is
    // needed even on success, because an open port with code 6 means a silent modem.
    const int32_t code = Library.GetSmsError();
    const std::string took = Seconds(Clock::now() - start);
    std::string why;
    ExitStatus status = ExitStatus::Failed;
    // Three failures are told apart: not opened with code 4 is NoDevice, not opened with another
    // code stays Failed, and opened with code 6 is NoAnswer. Any other code on an opened port
    // counts as success.
    if (opened != 1 && code == 4) {
        const std::string device = DeviceCheck::WhyNotOpen(Options.Port, LibrarySettings::Path(Library.File()));
        why = PortName + " did not open: " + ErrorText::Code(code) +
              (device.empty() ? "; the device is missing, another program holds it, or this user may not open it"
                              : "; " + device);
        Say.Note(why);
        Say.Note("check that the modem is attached as " + PortName + "; on Linux the [Devices] section of Morvik.ini "
                 "beside the library names its device (" + PortName + "=/dev/ttyUSB0)");
        status = ExitStatus::NoDevice;
    } else if (opened != 1) {
        why = PortName + " did not open: " + ErrorText::Code(code);
        Say.Note(why);
    } else if (code == 6) {
        why = "the modem on " + PortName + " did not answer: " + ErrorText::Code(code) + ", after " + took;
        Say.Note(why);
        Say.Note("is it switched on, is it a modem, is the line speed right ([Port] baud in Morvik.ini)?");
        status = ExitStatus::NoAnswer;
    } else {
        Say.Note(PortName + " is open and the modem answered (" + took + ")");
        return true;
    }
    for (const OutgoingMessage& message : messages)
        Report(MessageResult::Unsent(message.Line, message.Phone, "not-sent", status, "not sent: " + why));
    return false;
}

void Sender::Queue(const std::vector<OutgoingMessage>& messages)
{
    for (const OutgoingMessage& message : messages) {
        const std::string which = Options.Batch ? "line " + std::to_string(message.Line) : "the message";
        if (Library.SendSms(Options.Port, message.Line, message.Phone.c_str(), message.Text.c_str()) == 1) {
            // Recorded only once the library has accepted the message. Outcomes are first read
            // after Queue returns, so none can arrive before its entry exists.
            Waiting[message.Line] = message.Phone;
            Say.Note("queued " + which + " for " + message.Phone + ": " +
                     Count(message.Text.size(), "byte", "bytes") + ", " +
                     Count(static_cast<size_t>(Library.GetSmsPending(Options.Port)), "piece", "pieces") +
                     " waiting on " + PortName);
            continue;
        }
        // The port opened and the phone and text passed the tool's checks: a refusal now is
        // a reopening that failed (code 4), a text beyond the last part, or the engine.
        const int32_t code = Library.GetSmsError();
        // With code 4 the port is to blame, so the text is not examined. Otherwise
        // TextCheck::Refusal may find the reason, and an empty answer leads to the general
        // wording. The loop goes on to the next message in each case.
        const bool gone = code == 4;
        const std::string reason = gone ? std::string() : TextCheck::Refusal(message.Text);
        const std::string why = gone ? "the library refused it: " + PortName + " did not open again, " +
                                           ErrorText::Code(code)
                                : !reason.empty() ? "the library refused it: " + reason
                                                  : "the library refused it (error code now " + ErrorText::Code(code) +
                                                        "); its trace log names the reason";
        Say.Note("could not queue " + which + ": " + why);
        Report(MessageResult::Unsent(message.Line, message.Phone, "not-queued",
                                     gone ? ExitStatus::NoDevice : ExitStatus::Failed, why));
    }
}

// Polls until each accepted message has its outcome. The bound limits the silence since the last
// sign of life, not the whole run: with 60000 ms, three pieces ending 50 s apart are all waited
// for, although that takes 150 s.
bool Sender::WaitForOutcomes()
{
    const auto bound = std::chrono::milliseconds(Options.WaitMs);
    const auto noteEvery = std::chrono::seconds(10);
    Clock::time_point lastEnd = Clock::now();
    Clock::time_point lastNote = lastEnd;
    int32_t pending = Library.GetSmsPending(Options.Port);
    while (!Waiting.empty()) {
        const Clock::time_point now = Clock::now();
        const int32_t nowPending = Library.GetSmsPending(Options.Port);
        // TakeOutcomes comes first in the condition, so it runs on each pass. A changed pending
        // count also counts as life, because a long message can finish pieces well before its
        // outcome is ready.
        if (TakeOutcomes(false) > 0 || nowPending != pending) {
            // A piece ended: the modem is alive; the wait starts anew.
            lastEnd = now;
            pending = nowPending;
            continue;
        }
        // Tested only on a pass that found no outcome to read, so those already waiting are
        // reported first.
        if (Library.GetSmsLostOutcomes() > 0) return true;  // what is left gets no-result
        if (now - lastEnd >= bound) {
            Say.Note("no piece ended within " + std::to_string(Options.WaitMs) + " ms (--wait-ms): the modem on " +
                     PortName + " does not answer; giving up");
            return false;
        }
        // Progress does not reset lastNote, so these notes stay at least 10 s apart however often
        // pieces end.
        if (now - lastNote >= noteEvery) {
            lastNote = now;
            Say.Note("waiting for the modem on " + PortName + ": " + Count(Waiting.size(), "message", "messages") +
                     " (" + Count(static_cast<size_t>(pending), "piece", "pieces") + ") without a result, no piece "
                     "ended for " + Seconds(now - lastEnd) + "; giving up at " + std::to_string(Options.WaitMs) +
                     " ms (--wait-ms)");
        }
        // Short enough to report an outcome promptly without keeping a processor busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int Sender::TakeOutcomes(bool gaveUp)
{
    int taken = 0;
    int32_t port = -1, tag = 0, outcome = 0, sent = 0, pieces = 0, cause = 0;
    while (Library.GetSmsOutcome(&port, &tag, &outcome, &sent, &pieces, &cause) == 1) {
        // Counted before the filter, so even an outcome that matches no waiting message restarts
        // the wait in WaitForOutcomes.
        ++taken;
        const auto waiting = Waiting.find(tag);
        // An outcome for another port or an unknown tag is dropped, as is a second one for a tag
        // already erased.
        if (port != Options.Port || waiting == Waiting.end()) continue;
        Report(MessageResult::FromOutcome(tag, waiting->second, outcome, sent, pieces, cause, gaveUp, Options.WaitMs));
        // Erased after Report, because the phone is read through this iterator.
        Waiting.erase(waiting);
    }
    return taken;
}

// The shutdown ends the wait of a piece in flight and drops the queued ones; their outcomes
// are readable after it.
void Sender::Finish(bool gaveUp)
{
    Library.FreeSmsRes();
    TakeOutcomes(gaveUp);
    const int32_t lost = Library.GetSmsLostOutcomes();
    for (const auto& waiting : Waiting) {
        // Whatever is still in Waiting after the last read gets its line here, in line order since
        // the map is sorted.
        Report(MessageResult::Unsent(waiting.first, waiting.second, "no-result", ExitStatus::Failed,
                                     "the library handed over no outcome for it (" + std::to_string(lost) +
                                         " outcomes lost)"));
    }
    Waiting.clear();
}

void Sender::Report(const MessageResult& result)
{
    // Kept for Summary, while the printed lines appear in the order results come, which may differ
    // from line order. The flush lets a program reading the pipe see each one at once.
    Results[result.Line] = result;
    std::printf("%s\n", result.Text().c_str());
    std::fflush(stdout);
}

ExitStatus Sender::Summary(const std::vector<OutgoingMessage>& messages)
{
    size_t sent = 0;
    ExitStatus status = ExitStatus::Sent;
    for (const OutgoingMessage& message : messages) {
        const auto result = Results.find(message.Line);
        // A message without an entry counts as Failed, so a gap can never pass as success.
        const ExitStatus own = result != Results.end() ? result->second.Status : ExitStatus::Failed;
        if (own == ExitStatus::Sent) {
            ++sent;
        } else if (status == ExitStatus::Sent) {
            status = own;
        }
    }
    std::string summary = std::to_string(sent) + " of " + Count(messages.size(), "message", "messages") + " sent";
    const int32_t code = Library.GetSmsError();
    if (code != 0) summary += "; the library's last error: " + ErrorText::Code(code);
    Say.Note(summary);
    return status;
}
