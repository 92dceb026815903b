// The engine's AT conversation with a modem: the opening of a port, the AT test, the wait
// for an answer and the sending of one queued piece.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encoding/PartEncoder.h"
#include "encoding/PduEncoder.h"
#include "engine/ATComm.h"
#include "engine/AnswerLedger.h"
#include "engine/EngineLimits.h"
#include "engine/StatusReportRequest.h"
#include "serial/ModemPort.h"
#include "support/Platform.h"
#include "support/SettingsFile.h"
#include "support/TraceLog.h"

namespace {

constexpr uint32_t PollPauseMs = 100;
constexpr uint32_t DefaultPolls = 50;
constexpr int32_t Unlimited = -1;
// Fast pacing's bound on the wait for the modem's prompt.
constexpr int32_t PromptWaitSeconds = 5;
// How long after a piece's wait has run out its prompt may still come.
constexpr uint64_t PromptGraceMs = 5000;
// How long an exchange waits for a line begun to end, with receiving on: a PDU line of 350
// characters takes about 365 ms at 9600 bit/s.
constexpr uint32_t LineEndWaitMs = 500;
// How long the line of a port out of step with nothing owed must stay quiet before the
// port is in step again, and the longest any wait for a quiet line lasts.
constexpr uint64_t QuietMs = 2000;
constexpr uint64_t QuietLimitMs = 10000;
// How long the line must stay quiet after an ESC before the next command: a modem in a text
// entry answers the ESC, and that answer is no later command's.
constexpr uint64_t EscapeQuietMs = 500;
constexpr int TerminatorCR = 0;
constexpr int TerminatorCtrlZ = 1;

char ParityLetter(int32_t parity)
{
    switch (parity) {
    case 1: return 'O';
    case 2: return 'E';
    default: return 'N';
    }
}

// The service-centre number: 13 characters from 9 after the start of "+CSCA:", which for
// the usual answer +CSCA: "+<number>",<type> are the first 13 digits of the number.
bool MessageCenter(const std::string& answer, std::string& number)
{
    const size_t at = answer.find("+CSCA:");
    if (at == std::string::npos) return false;
    const size_t from = at + 9;
    number = from < answer.size() ? answer.substr(from, 13) : std::string();
    return true;
}

// What a piece's wait says about it. A refusal's cause is the number of a +CMS ERROR or
// +CME ERROR final line, 0 for a plain ERROR.
int32_t PieceOutcome(bool sent, ATComm::WaitEnd end, const std::string& answer, int32_t& cause)
{
    cause = 0;
    switch (end) {
    case ATComm::WaitEnd::Final:
        break;
    case ATComm::WaitEnd::OutOfTime:
        return OutcomeQueue::NoAnswer;
    case ATComm::WaitEnd::DeviceGone:
        return OutcomeQueue::DeviceGone;
    case ATComm::WaitEnd::Stopped:
    case ATComm::WaitEnd::Prompt:
        return OutcomeQueue::CutOff;
    }
    if (sent) return OutcomeQueue::Sent;
    // The final line is the last of the answer text, which ends with " | ".
    const size_t last = answer.rfind(" | ", answer.size() >= 3 ? answer.size() - 4 : 0);
    const std::string line = answer.substr(last == std::string::npos ? 0 : last + 3);
    for (const char* marker : {"+CMS ERROR:", "+CME ERROR:"}) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) {
            cause = std::atoi(line.c_str() + at + std::strlen(marker));
            break;
        }
    }
    return OutcomeQueue::Refused;
}

}  // namespace

// Out of memory for the ModemPort: the slot stays empty and the port counts as not opened,
// 0 with LastError 4, as a serial port that cannot be opened.
int32_t ATComm::OpenPort(int32_t port)
{
    TraceLog& log = TraceLog::Instance();
    PortSlot& slot = PortTable[port];
    // A close that the host asked for before this opening is served first, here, as the
    // worker would have served it: otherwise the worker would close the port under this
    // opening, or under the host that goes on with it.
    ServeCloseRequests(port);
    LockHolder hold(slot.Exchange);
    // The shutdown closes every slot under this lock after setting ShuttingDown: seen unset
    // here, the port is closed by it; set, the port stays shut as the engine is.
    if (ShuttingDown.load() != 0) {
        LastError.store(1);
        return 0;
    }

    ModemPort* modem = slot.Port.load();
    if (modem == nullptr) {
        try {
            modem = new ModemPort;
        } catch (...) {
            LastError.store(4);
            return 0;
        }
        modem->SetFastPacing(FastPacing.load());
        // Fast pacing: an idle worker wakes for the line of an indication.
        if (Receive.Enabled && FastPacing.load()) modem->SetLineSignal(WakeFlagOf(port));
        slot.Port.store(modem);
    }

    const char* settings = SettingsPath.c_str();
    const int32_t baud = SettingsFile::ReadInt("Port", "baud", 9600, settings);
    const int32_t parity = SettingsFile::ReadInt("Port", "parity", 0, settings);
    const int32_t dataBits = SettingsFile::ReadInt("Port", "databit", 8, settings);
    const int32_t stopBits = SettingsFile::ReadInt("Port", "stopbit", 1, settings);
    if (!modem->Open(port, baud, ParityLetter(parity), dataBits, stopBits)) {
        CloseSlotLocked(port);
        LastError.store(4);
        return 0;
    }

    // A modem may still be in the text entry of a PDU that never got its Ctrl-Z (a write
    // given up, a host that went away): ESC ends it without sending. Its answer, if any, is
    // read before the test, which waits until the line is quiet.
    modem->WriteEscape(GiveUpFor(port));
    AwaitQuietLine(port, EscapeQuietMs);

    if (Receive.Enabled) slot.Receiver.End();
    slot.Lines.Reset();
    if (!TestAT(port)) {
        log.Print("Test AT Cmd Fail");
        LastError.store(6);
        return 1;
    }

    std::string answer;
    for (const char* command : {"ATE0", "AT+CGMI", "AT+CGMM", "AT+CSCA?"}) {
        WriteFirst(port, command);
        ResponseWait(port, answer, 0);
    }
    std::string number;
    if (MessageCenter(answer, number)) log.Print("Message Center = %s ", number.c_str());
    for (const char* command : {"AT+CMGF=0", "AT+CSCS=\"GSM\"", "AT+CSMP=17,167,0,8"}) {
        WriteFirst(port, command);
        ResponseWait(port, answer, 0);
    }
    BeginReceiving(port);
    log.Print("Open Port %d Success ", port);
    return 1;
}

// The caller holds the port's exchange lock.
bool ATComm::WriteFirst(int32_t port, const char* command, bool whole)
{
    PortSlot& slot = PortTable[port];
    ModemPort* modem = slot.Port.load();
    // Whatever is still unread answers no command of the new exchange: it goes to the log
    // and settles what earlier commands owe, and is then dropped. A line of the modem's own
    // that is still coming (a delivery's PDU) is let end first, with receiving on.
    if (slot.Receiver.Active()) modem->AwaitLineEnd(LineEndWaitMs);
    const ModemPort::Unread unread = modem->TakeUnread();
    std::string text;
    for (const std::string& line : unread.Lines) SettleUnasked(port, line, text);
    text += unread.Partial;
    if (!text.empty()) TraceLog::Instance().Print("READ: %s", text.c_str());
    AwaitOwedPrompts(port);
    const uint64_t now = Platform::MonotonicMs();
    // The wait for an owed prompt given up (a close, the shutdown): written now, the
    // command could take that prompt and its answer.
    if (slot.Ledger.PromptOwed(now)) return false;
    slot.Ledger.Expire(now);
    if (whole && !slot.Ledger.InStep() && slot.Ledger.Debts() == 0 && AwaitQuietLine(port, QuietMs))
        slot.Ledger.QuietAfterFault();
    if (whole) return modem->WriteWhole(command, TerminatorCR, StopFor(), GiveUpFor(port));
    return modem->WriteCommand(command, TerminatorCR, GiveUpFor(port));
}

// The caller holds the port's exchange lock. While a piece's late prompt may still come,
// its lines are read and settled here, before anything new is written: written now, a new
// command would take that prompt and the answer after it for its own. Ends with the grace,
// the prompt or the piece's final answer, a device gone, a close or the shutdown.
void ATComm::AwaitOwedPrompts(int32_t port)
{
    PortSlot& slot = PortTable[port];
    ModemPort* modem = slot.Port.load();
    const ModemPort::GiveUp giveUp = GiveUpFor(port);
    std::string text;
    while (slot.Ledger.PromptOwed(Platform::MonotonicMs()) && !giveUp()) {
        const std::string line = modem->TakeLine();
        if (!line.empty()) {
            SettleUnasked(port, line, text);
        } else if (modem->DeviceGone()) {
            break;
        } else {
            PollPause(modem);
        }
    }
    if (!text.empty()) TraceLog::Instance().Print("READ: %s", text.c_str());
}

// The caller holds the port's exchange lock. For a port out of step with nothing owed:
// what a cut-off wait or a late answer left either comes while the line is read here or
// will not come once it has been quiet for a while. After an ESC: its answer, if any.
// Ends early, false, on a close, the shutdown, a device gone or a line that never quietens.
bool ATComm::AwaitQuietLine(int32_t port, uint64_t quietMs)
{
    PortSlot& slot = PortTable[port];
    ModemPort* modem = slot.Port.load();
    const ModemPort::GiveUp giveUp = GiveUpFor(port);
    const uint64_t begun = Platform::MonotonicMs();
    uint64_t lastLine = begun;
    std::string text;
    bool quiet = false;
    while (!giveUp()) {
        const uint64_t now = Platform::MonotonicMs();
        if (now - lastLine >= quietMs) {
            quiet = true;
            break;
        }
        if (now - begun >= QuietLimitMs) break;
        const std::string line = modem->TakeLine();
        if (!line.empty()) {
            SettleUnasked(port, line, text);
            lastLine = Platform::MonotonicMs();
        } else if (modem->DeviceGone()) {
            break;
        } else {
            PollPause(modem);
        }
    }
    if (!text.empty()) TraceLog::Instance().Print("READ: %s", text.c_str());
    return quiet;
}

// A piece's late prompt gets an ESC: a modem that had not yet taken its AT+CMGS when the
// ESC of the piece's ended wait came has ignored that ESC, and would take the next command
// into this text entry. Either the ESC ends the entry or the piece's own answer comes: one final answer,
// which the piece's debt still takes.
void ATComm::SettleUnasked(int32_t port, const std::string& line, std::string& text)
{
    PortSlot& slot = PortTable[port];
    const LineClassifier::Verdict verdict =
        slot.Lines.Unasked(line, FastPacing.load(), slot.Receiver.Active(), slot.Ledger);
    if (verdict == LineClassifier::Verdict::Unsolicited) {
        slot.Receiver.Unsolicited(slot.Lines.Last(), line);
        return;
    }
    text += line;
    text += " | ";
    if (verdict != LineClassifier::Verdict::OwedPrompt) return;
    TraceLog::Instance().Print("READ: %s", text.c_str());
    text.clear();
    slot.Port.load()->WriteEscape(GiveUpFor(port));
}

ModemPort::GiveUp ATComm::StopFor()
{
    return [this] { return ShuttingDown.load() != 0; };
}

ModemPort::GiveUp ATComm::GiveUpFor(int32_t port)
{
    PortSlot* slot = &PortTable[port];
    return [this, slot] {
        return ShuttingDown.load() != 0 || slot->Closing.load() != 0 || slot->CloseRequests.load() != 0;
    };
}

// The caller holds the port's exchange lock.
bool ATComm::TestAT(int32_t port)
{
    std::string answer;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A modem still in a text entry takes the AT into it: the opening's ESC may have been
        // dropped by a line that did not take it in time. Another ends the entry.
        if (attempt > 0) {
            PortTable[port].Port.load()->WriteEscape(GiveUpFor(port));
            AwaitQuietLine(port, EscapeQuietMs);
        }
        WriteFirst(port, "AT");
        if (ResponseWait(port, answer, 0)) return true;
    }
    return false;
}

// Takes one answer line per poll until a line holds "OK" (true) or "ERROR", or the poll limit
// runs out: 0 allows 50 polls, -1 any number, n 10 * n polls. With fast pacing the limit is
// the same as a time (50 polls: 4.9 s) and a line is taken the moment it is queued. The
// caller holds the port's exchange lock. The wait also ends, false, on the engine's shutdown,
// on a thread waiting to close the port, when nothing is queued and the driver knows its
// device is gone (no answer can come any more), and, while it waits for a piece's prompt,
// on a close queued for the port (nothing of the piece has been sent yet). Every line goes
// into the answer text; the port's ledger says which final answer is this command's (one
// that an earlier command still owes is not).
bool ATComm::ResponseWait(int32_t port, std::string& answer, int32_t pollLimit, AnswerLedger::Kind kind,
                          WaitEnd* end, WaitStages* stages)
{
    WaitEnd how = WaitEnd::Stopped;
    const uint32_t allowed = pollLimit == 0 ? DefaultPolls : static_cast<uint32_t>(pollLimit) * 10u;
    const bool fast = FastPacing.load();
    PortSlot& slot = PortTable[port];
    const uint64_t begun = Platform::MonotonicMs();
    const uint64_t deadline = begun + (static_cast<uint64_t>(allowed) - 1) * PollPauseMs;
    std::string text;
    bool ownPrompt = false;
    if (stages != nullptr) {
        text.swap(stages->Text);
        ownPrompt = stages->OwnPrompt;
    }
    bool result = false;
    bool answered = false;
    slot.Lines.BeginWait(kind, stages != nullptr && stages->UntilPrompt, ownPrompt, fast, slot.Receiver.Active());
    uint32_t polls = 0;
    for (;;) {
        ModemPort* modem = slot.Port.load();
        if (ShuttingDown.load() != 0 || modem == nullptr || slot.Closing.load() != 0) break;
        if (stages != nullptr && stages->UntilPrompt && slot.CloseRequests.load() != 0) break;
        const std::string line = modem->TakeLine();
        if (!line.empty()) {
            const LineClassifier::Verdict verdict = slot.Lines.InWait(line, slot.Ledger);
            ownPrompt = slot.Lines.OwnPromptCame();
            if (verdict == LineClassifier::Verdict::Unsolicited) {
                // The receiving side's: neither an answer nor a line of one.
                slot.Receiver.Unsolicited(slot.Lines.Last(), line);
            } else {
                text += line;
                text += " | ";
            }
            if (verdict == LineClassifier::Verdict::OwnFinal) {
                answered = true;
                how = WaitEnd::Final;
                result = fast ? line == "OK" : line.find("OK") != std::string::npos;
                break;
            }
            if (verdict == LineClassifier::Verdict::OwnPrompt) {
                how = WaitEnd::Prompt;
                break;
            }
        } else if (modem->DeviceGone()) {
            how = WaitEnd::DeviceGone;
            break;
        }
        ++polls;
        const bool outOfTime = fast ? Platform::MonotonicMs() >= deadline : polls >= allowed;
        if (pollLimit != Unlimited && outOfTime) {
            const bool promptOwed = kind == AnswerLedger::Kind::Piece && !ownPrompt;
            const uint64_t graceEnds = promptOwed ? Platform::MonotonicMs() + PromptGraceMs : 0;
            slot.Ledger.Unanswered(begun, graceEnds);
            if (promptOwed) slot.GraceEndsMs.store(graceEnds);
            how = WaitEnd::OutOfTime;
            break;
        }
        if (line.empty() || !fast) PollPause(modem);
    }
    if (end != nullptr) *end = how;
    if (how == WaitEnd::Stopped) slot.Ledger.CutOff();
    if (how == WaitEnd::Prompt) {
        stages->Text.swap(text);
        stages->OwnPrompt = ownPrompt;
        answer.clear();
        return false;
    }
    if (answered) slot.Ledger.Answered(kind, ownPrompt);
    if (!text.empty()) TraceLog::Instance().Print("READ: %s", text.c_str());
    answer.swap(text);
    return result;
}

void ATComm::PollPause(ModemPort* modem)
{
    if (FastPacing.load())
        modem->WaitForLine(PollPauseMs);
    else
        Platform::SleepMs(PollPauseMs);
}

bool ATComm::SendOneItem(int32_t worker)
{
    SendItem item;
    {
        LockHolder hold(EngineLock);
        // The first piece that the worker serves, of a port whose owed prompt's grace has
        // ended: a port's grace holds up only that port, whose pieces keep their order. When
        // every such piece waits for a grace, the first of them.
        const uint64_t now = Platform::MonotonicMs();
        auto next = SendQueue.end();
        auto waiting = SendQueue.end();
        for (auto it = SendQueue.begin(); it != SendQueue.end(); ++it) {
            // A piece of a port number out of range is dropped by whoever comes to it first.
            if (!ValidPort(it->Port)) {
                next = it;
                break;
            }
            if (!Serves(worker, it->Port)) continue;
            if (PortTable[it->Port].GraceEndsMs.load() <= now) {
                next = it;
                break;
            }
            if (waiting == SendQueue.end()) waiting = it;
        }
        if (next == SendQueue.end()) next = waiting;
        if (next == SendQueue.end()) return false;
        item = std::move(*next);
        SendQueue.erase(next);
    }
    bool pduWritten = false;
    try {
        return SendTakenItem(item, pduWritten);
    } catch (...) {
        // Out of memory on the way: the piece still ends, as unsent unless the modem has it.
        EndPiece(item, pduWritten ? OutcomeQueue::NoAnswer : OutcomeQueue::Dropped);
        return false;
    }
}

bool ATComm::SendTakenItem(SendItem& item, bool& pduWritten)
{
    if (ShuttingDown.load() != 0 || item.Phone.empty() || item.Piece.empty() || !ValidPort(item.Port) ||
        !IsPortOpen(item.Port)) {
        EndPiece(item, OutcomeQueue::Dropped);
        return false;
    }

    PortSlot& slot = PortTable[item.Port];
    LockHolder hold(slot.Exchange);
    ModemPort* modem = slot.Port.load();
    // A port closed, or to be closed, while this waited for it: the close drops its pieces.
    if (modem == nullptr || GiveUpFor(item.Port)()) {
        EndPiece(item, OutcomeQueue::Dropped);
        return false;
    }

    TraceLog& log = TraceLog::Instance();
    std::string pdu;
    if (!EncodePart(item.Phone.c_str(), item.Piece.c_str(), item.Coding, NationalMode.load(), pdu) || pdu.empty() ||
        (Receive.Reports && !RequestStatusReport(pdu))) {
        log.Print("EncodeSMS port:%d phone:%s msg:%s FAIL!", item.Port, item.Phone.c_str(), item.Piece.c_str());
        LastError.store(7);
        EndPiece(item, OutcomeQueue::NotEncodable);
        return false;
    }
    char command[32];
    std::snprintf(command, sizeof command, "AT+CMGS=%03d", CmgsLength(pdu));
    std::string answer;
    int32_t outcome = OutcomeQueue::NoAnswer;
    int32_t cause = 0;
    // A piece once begun is written whole; only the shutdown, a device gone or a line that
    // takes nothing (after a close) ends its writes, and then the modem has at most part of
    // the piece, which it cannot have sent. Fast pacing writes the PDU only
    // once the modem has prompted for it, as every peer does; a modem that gives no prompt
    // gets ESC and the piece counts as unanswered.
    WaitStages stages;
    WaitEnd end = WaitEnd::Stopped;
    bool sent = false;
    bool written = WriteFirst(item.Port, command, true);
    if (!written && !modem->DeviceGone() && GiveUpFor(item.Port)()) {
        // A close or the shutdown before the piece's AT+CMGS was written whole: no text entry
        // was opened for it, as for a piece that the close takes from the queue.
        EndPiece(item, OutcomeQueue::Dropped);
        return false;
    }
    if (written && FastPacing.load()) {
        stages.UntilPrompt = true;
        sent = ResponseWait(item.Port, answer, PromptWaitSeconds, AnswerLedger::Kind::Piece, &end, &stages);
        stages.UntilPrompt = false;
        written = end == WaitEnd::Prompt;
        if (end == WaitEnd::OutOfTime) modem->WriteEscape(GiveUpFor(item.Port));
    }
    if (written && modem->WriteWhole(pdu.c_str(), TerminatorCtrlZ, StopFor(), GiveUpFor(item.Port))) {
        pduWritten = true;
        sent = ResponseWait(item.Port, answer, SendWaitSeconds, AnswerLedger::Kind::Piece, &end, &stages);
        // Unanswered within the bound: the modem may still be in its text entry, which ESC
        // ends without sending.
        if (end == WaitEnd::OutOfTime) modem->WriteEscape(GiveUpFor(item.Port));
        outcome = PieceOutcome(sent, end, answer, cause);
    } else if (end != WaitEnd::Stopped && end != WaitEnd::Prompt) {
        // The prompt's wait ended the piece: a refusal instead of a prompt, no prompt at all.
        outcome = PieceOutcome(sent, end, answer, cause);
    } else if (modem->DeviceGone()) {
        outcome = OutcomeQueue::DeviceGone;
    } else if (written) {
        // The PDU's write ended by the shutdown, or by a line that took nothing for long: the
        // modem has part of it at most, which it cannot send.
        outcome = OutcomeQueue::NoAnswer;
    } else if (GiveUpFor(item.Port)()) {
        // Fast pacing: a close or the shutdown ended the wait for the prompt.
        outcome = OutcomeQueue::CutOff;
    }
    if (outcome == OutcomeQueue::Sent) {
        log.Print("Send Msg %s [%s] Success", item.Phone.c_str(), item.Piece.c_str());
        if (Receive.Reports) NotePieceReference(item, answer);
    } else {
        LastError.store(5);
        log.Print("Send Msg %s [%s] Fail", item.Phone.c_str(), item.Piece.c_str());
    }
    EndPiece(item, outcome, cause);
    return outcome == OutcomeQueue::Sent;
}
