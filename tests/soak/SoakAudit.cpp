/*
 * Judges a soak run by joining separate accounts of it: the files of accepted messages and of
 * outcomes, the lines of the trace log, and the simulator's record of what the modems got and
 * answered. The Read methods come first and index these accounts by message id, piece text, port
 * or PDU hex; Run then checks each accepted message against all of them and returns the figures.
 * The text from SoakText::Piece ties a log line to a PDU. Trace lines and record entries are
 * numbered separately, so positions are compared only within one account.
 */
#include "SoakAudit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "Morvik.h"
#include "SoakText.h"

namespace {

constexpr size_t MaxProblems = 30;
// A READ line this long may have been cut at the log's message capacity.
constexpr size_t LongestWholeRead = 4000;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Tells a written PDU from the other WRITE lines: at least 20 characters, all of them digits or
// capital A to F.
bool IsHex(const std::string& s)
{
    if (s.size() < 20) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Reads the leading number, so "12 x" gives 12; an empty, unreadable or too large one gives
// otherwise.
int Number(const std::string& text, int otherwise = -1)
{
    try {
        return text.empty() ? otherwise : std::stoi(text);
    } catch (...) {
        return otherwise;
    }
}

// The cause that a refusal answer gives: 0 for ERROR, n for +CMS ERROR: n; -1 for no refusal.
int RefusalCause(const std::string& answer)
{
    if (answer == "ERROR") return 0;
    for (const char* marker : {"+CMS ERROR: ", "+CME ERROR: "}) {
        // "+CMS ERROR: 38" gives 38; a marker without a readable number gives 0, the same as a
        // plain ERROR.
        if (StartsWith(answer, marker)) return Number(answer.substr(std::strlen(marker)), 0);
    }
    return -1;
}

std::string Describe(const std::string& text) { return "[" + text + "]"; }

}  // namespace

// finalEnd is exclusive: 100 and 110 stand for the ids 100 to 109.
SoakAudit::SoakAudit(int inTimeMs, int32_t finalFirst, int32_t finalEnd)
    : InTimeMs(inTimeMs), FinalFirst(finalFirst), FinalEnd(finalEnd)
{
}

// Reading stops at the first entry that does not parse, and an id that comes twice keeps its last
// entry.
void SoakAudit::ReadAccepted(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string kind;
    int32_t id;
    Message message;
    while (in >> kind >> id >> message.Port >> message.Pieces) {
        if (kind == "A") Accepted[id] = message;
    }
}

// Outcomes are collected in a list per message, not overwritten, so that Run can see a message
// that ended twice.
void SoakAudit::ReadOutcomes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string kind;
    int32_t tag;
    Outcome o;
    while (in >> kind >> tag >> o.Port >> o.Kind >> o.Sent >> o.Pieces >> o.Cause) {
        if (kind == "O") Outcomes[tag].push_back(o);
    }
}

// Stores positions in Trace, in rising order; the binary searches in CutOff rely on that order.
void SoakAudit::ReadTrace(const std::vector<std::string>& lines)
{
    Trace = lines;
    for (size_t i = 0; i < Trace.size(); ++i) {
        const std::string& line = Trace[i];
        if (StartsWith(line, "Send Msg ")) {
            const size_t open = line.find(" [", 9);
            // Searched from the right, so that a bracket within the text does not end it: "Send
            // Msg 123 [a] b] Success" gives the phone 123, the text "a] b" and the result
            // "Success".
            const size_t close = line.rfind("] ");
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            const std::string phone = line.substr(9, open - 9);
            const std::string result = line.substr(close + 2);
            const int port = SoakText::PortOfPhone(phone);
            EndsByText[line.substr(open + 2, close - open - 2)].push_back({i, result == "Success", port});
            // Only ports 0 to 31 have lists of their own; CutOff answers false for any other.
            if (port >= 0 && port < 32) EndLinesOfPort[static_cast<size_t>(port)].push_back(i);
        } else if (StartsWith(line, "WRITE: ")) {
            const std::string command = line.substr(7);
            if (IsHex(command)) WritesByHex[command].push_back(i);
        } else if (StartsWith(line, "ClosePort ")) {
            const int port = Number(line.substr(10));
            if (port >= 0 && port < 32) ClosesOfPort[static_cast<size_t>(port)].push_back(i);
        } else if (line == "ATComm::ThreadFun End") {
            ShutdownLines.push_back(i);
        }
    }
}

// The position in records serves as the clock for PDUs, modes and line events alike, which lets
// the later checks tell what came before or after a PDU.
void SoakAudit::ReadRecord(const std::vector<SimRecord>& records)
{
    for (size_t i = 0; i < records.size(); ++i) {
        const SimRecord& r = records[i];
        if (r.type == "sms") {
            Pdu pdu{i, r.com, Number(r.Field("id")), r.ref, r.Field("prompt") == "true", r.ok, r.answer, r.pdu};
            // An unreadable PDU is also kept under its text; the last loops of Run count it once,
            // through BrokenPdus.
            if (!r.ok) BrokenPdus.push_back(r.raw);
            PdusByText[r.text].push_back(pdu);
        } else if (r.type == "answered") {
            AnsweredAfterMs[Number(r.Field("id"))] = Number(r.Field("after_ms"));
        } else if (r.type == "mode") {
            // A mode without "stall" in its text is stored as false and so ends an earlier stall.
            Modes[r.com].push_back({i, r.text.find("stall") != std::string::npos});
        } else if (r.type == "command" || r.type == "hangup" || r.type == "replug") {
            // True marks a command, false a hang-up or a new device.
            LineEvents[r.com].push_back({i, r.type == "command"});
        }
    }
}

// Only the texts are capped; callers raise their figures themselves, so the counts stay complete.
void SoakAudit::Problem(SoakFigures& figures, const std::string& text)
{
    if (figures.Problems.size() < MaxProblems) figures.Problems.push_back(text);
}

// Looks at the first line event after the PDU. With the PDU at 10, a hang-up at 12 and a command
// at 15, the answer is true; with the command first, or no later event, it is false.
bool SoakAudit::HungUpBeforeNextCommand(const Pdu& pdu) const
{
    const auto events = LineEvents.find(pdu.Com);
    if (events == LineEvents.end()) return false;
    // The comparison uses the position alone, so the true in the searched pair has no effect.
    const auto next = std::upper_bound(events->second.begin(), events->second.end(),
                                       std::make_pair(pdu.Index, true),
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    return next != events->second.end() && !next->second;
}

// Finds the last command before the PDU, then replays the modes up to the PDU. With the command at
// 20 and the PDU at 25, a stall set at 12 and ended at 15 does not count, but one set at 22 does,
// even if it ended at 23.
bool SoakAudit::StalledWhileEntered(const Pdu& pdu) const
{
    const auto events = LineEvents.find(pdu.Com);
    const auto modes = Modes.find(pdu.Com);
    if (events == LineEvents.end() || modes == Modes.end()) return false;
    size_t command = 0;
    bool found = false;
    for (const auto& [index, isCommand] : events->second) {
        if (index >= pdu.Index) break;
        if (isCommand) {
            command = index;
            found = true;
        }
    }
    if (!found) return false;
    // The mode in effect at the AT+CMGS, and every mode set while the PDU was entered.
    bool stalled = false;
    for (const auto& [index, stall] : modes->second) {
        if (index > pdu.Index) break;
        if (index < command) stalled = stall;
        else stalled = stalled || stall;
    }
    return stalled;
}

// Looks for a close of the port, or the end of the thread, between this end line and the port's
// next one. With ends at 100 and 140, a ClosePort at 120 counts and one at 150 does not. After the
// port's last end, the rest of the trace is searched.
bool SoakAudit::CutOff(const LogEnd& end) const
{
    if (end.Port < 0 || end.Port >= 32) return false;
    const std::vector<size_t>& ends = EndLinesOfPort[static_cast<size_t>(end.Port)];
    const auto later = std::upper_bound(ends.begin(), ends.end(), end.Line);
    const size_t limit = later == ends.end() ? Trace.size() : *later;
    const auto between = [&](const std::vector<size_t>& lines) {
        const auto at = std::upper_bound(lines.begin(), lines.end(), end.Line);
        return at != lines.end() && *at < limit;
    };
    return between(ClosesOfPort[static_cast<size_t>(end.Port)]) || between(ShutdownLines);
}

// The last line before end that wrote this PDU; Trace.size() stands for none, and both callers
// test for it.
size_t SoakAudit::LastWrite(const Pdu& pdu, const LogEnd& end) const
{
    const auto writes = WritesByHex.find(pdu.Hex);
    size_t from = Trace.size();
    if (writes == WritesByHex.end()) return from;
    for (size_t line : writes->second) {
        if (line < end.Line) from = line;
    }
    return from;
}

std::string SoakAudit::Excerpt(const Pdu& pdu, const LogEnd& end) const
{
    constexpr size_t MaxLines = 40, MaxWidth = 240;
    size_t from = LastWrite(pdu, end);
    if (from == Trace.size()) from = end.Line;
    // The AT+CMGS before the PDU and the line before it show what the port owed.
    from = from >= 3 ? from - 3 : 0;
    // Keeps the lines nearest the end: from 100 to 200 becomes 160 to 200. The start never lies
    // after end.Line, so the unsigned difference cannot wrap.
    if (end.Line - from > MaxLines) from = end.Line - MaxLines;
    std::string text = "\n    trace lines " + std::to_string(from) + "-" + std::to_string(end.Line) + ":";
    for (size_t i = from; i <= end.Line && i < Trace.size(); ++i)
        text += "\n      " + Trace[i].substr(0, MaxWidth);
    return text;
}

// Gives 1 when the reference was read between the PDU's write and the end line, 0 when it was not,
// and -1 when a READ line long enough to have been cut may have held it.
int SoakAudit::ReferenceRead(const Pdu& pdu, const LogEnd& end) const
{
    const size_t from = LastWrite(pdu, end);
    if (from == Trace.size()) return 0;
    // The separator after the number keeps reference 1 from matching "+CMGS: 12".
    const std::string wanted = "+CMGS: " + std::to_string(pdu.Ref) + " | ";
    bool cut = false;
    for (size_t i = from + 1; i < end.Line; ++i) {
        const std::string& line = Trace[i];
        if (!StartsWith(line, "READ: ")) continue;
        if (line.find(wanted) != std::string::npos) return 1;
        if (line.size() >= LongestWholeRead) cut = true;
    }
    return cut ? -1 : 0;
}

// A Success needs a PDU with the answer OK, recorded as answered, whose reference the trace shows
// as read. The first PDU with such an OK settles the matter; if there is none, the Success is
// counted as miscredited.
void SoakAudit::CheckSuccess(SoakFigures& figures, const std::string& text, const LogEnd& end,
                             const std::vector<Pdu>& pdus)
{
    for (const Pdu& pdu : pdus) {
        if (pdu.Answer != "OK" || AnsweredAfterMs.count(pdu.Id) == 0) continue;
        const int read = ReferenceRead(pdu, end);
        if (read == 1) return;
        if (read == -1) {
            ++figures.Unverifiable;
            return;
        }
        ++figures.MisCredited;
        Problem(figures, "Success for " + Describe(text) + ", but its wait never read the +CMGS: " +
                             std::to_string(pdu.Ref) + " of the modem's OK to it" + Excerpt(pdu, end));
        return;
    }
    ++figures.MisCredited;
    std::string answers;
    for (const Pdu& pdu : pdus) answers += " \"" + pdu.Answer + "\"";
    Problem(figures, "Success for " + Describe(text) + ", but the modem's answers to it were:" +
                         (answers.empty() ? std::string(" none (it never got it)") : answers));
}

// A Fail needs explaining only if the modem's OK was recorded as answered. The reasons are tried
// in order and the first that fits is counted, so an OK that was both late and hung up counts as
// late. With InTimeMs at 5000, an answer after 5000 ms is still in time and one after 5001 ms is
// late.
void SoakAudit::CheckFail(SoakFigures& figures, const std::string& text, const LogEnd& end,
                          const std::vector<Pdu>& pdus)
{
    for (const Pdu& pdu : pdus) {
        const auto answered = AnsweredAfterMs.find(pdu.Id);
        if (pdu.Answer != "OK" || answered == AnsweredAfterMs.end()) continue;
        if (answered->second > InTimeMs) {
            ++figures.FailedOkLate;
        } else if (!pdu.Prompted) {
            ++figures.FailedOkUnprompted;
        } else if (HungUpBeforeNextCommand(pdu)) {
            ++figures.FailedOkHungUp;
        } else if (StalledWhileEntered(pdu)) {
            ++figures.FailedOkStalled;
        } else if (CutOff(end)) {
            ++figures.FailedOkCutOff;
        } else {
            ++figures.MisCredited;
            Problem(figures, "Fail for " + Describe(text) + ", which the modem answered OK " +
                                 std::to_string(answered->second) + " ms after its PDU" + Excerpt(pdu, end));
        }
        return;
    }
}

// Goes from the accepted messages to their pieces, log ends and PDUs first, then the other way
// round, to find outcomes, log lines and PDUs that belong to no accepted message. The set ours
// links the two halves: it holds the text of every accepted piece.
SoakFigures SoakAudit::Run()
{
    SoakFigures figures;
    std::set<std::string> ours;
    for (const auto& [id, message] : Accepted) {
        ++figures.Messages;
        figures.Pieces += message.Pieces;
        const std::string name = "message " + std::to_string(id) + " (port " + std::to_string(message.Port) + ")";
        const auto found = Outcomes.find(id);
        const bool ended = found != Outcomes.end();
        if (!ended) {
            figures.Lost += message.Pieces;
            Problem(figures, name + ": no outcome");
        } else if (found->second.size() > 1) {
            figures.Doubled += message.Pieces;
            Problem(figures, name + ": " + std::to_string(found->second.size()) + " outcomes");
        }

        int successes = 0;
        // The first piece that did not go, or -1 if all went; decidingLogged tells whether it
        // failed in the log or was dropped without a log line.
        int deciding = -1;
        bool decidingLogged = false;
        for (int piece = 0; piece < message.Pieces; ++piece) {
            const std::string text = SoakText::Piece(id, piece, message.Pieces);
            ours.insert(text);
            const auto endsAt = EndsByText.find(text);
            const std::vector<LogEnd> ends = endsAt == EndsByText.end() ? std::vector<LogEnd>() : endsAt->second;
            const auto pdusAt = PdusByText.find(text);
            const std::vector<Pdu> pdus = pdusAt == PdusByText.end() ? std::vector<Pdu>() : pdusAt->second;

            if (pdus.size() > 1) {
                ++figures.Doubled;
                Problem(figures, Describe(text) + " reached the modem " + std::to_string(pdus.size()) + " times");
            }
            for (const Pdu& pdu : pdus) {
                // Ports count from 0 and COM numbers from 1, so port 0 belongs to COM1.
                if (pdu.Com != message.Port + 1) {
                    ++figures.Misrouted;
                    Problem(figures, Describe(text) + " reached COM" + std::to_string(pdu.Com));
                }
            }
            if (ends.size() > 1) {
                ++figures.Doubled;
                Problem(figures, Describe(text) + " ended " + std::to_string(ends.size()) + " times in the log");
            }
            if (ends.empty()) {
                if (!ended) continue;  // counted lost with its message
                if (!pdus.empty()) {
                    ++figures.Lost;
                    Problem(figures, Describe(text) + " reached the modem but never ended in the log");
                    continue;
                }
                ++figures.Failed;  // dropped before it was written
                if (deciding < 0) deciding = piece;
                continue;
            }
            // Only the first end is judged; further ones have been counted as doubled above.
            const LogEnd& end = ends.front();
            if (end.Success) {
                ++figures.Sent;
                ++successes;
                CheckSuccess(figures, text, end, pdus);
            } else {
                ++figures.Failed;
                if (deciding < 0) {
                    deciding = piece;
                    decidingLogged = true;
                }
                CheckFail(figures, text, end, pdus);
            }
        }

        if (ended) {
            const Outcome& o = found->second.front();
            const std::string said = name + ": outcome " + std::to_string(o.Kind) + " " + std::to_string(o.Sent) +
                                     "/" + std::to_string(o.Pieces) + ", but ";
            // The outcome must agree with the log in port, pieces and successes, and may say sent
            // only if no piece stayed behind. For three pieces of which only the second failed,
            // Sent must be 2 and the kind something other than sent.
            if (o.Port != message.Port || o.Pieces != message.Pieces || o.Sent != successes ||
                (o.Kind == MORVIK_OUTCOME_SENT) != (deciding < 0)) {
                ++figures.MisCredited;
                Problem(figures, said + std::to_string(successes) + " of its pieces were logged Success");
            } else if (deciding >= 0) {
                std::string wrong;
                const std::string text = SoakText::Piece(id, deciding, message.Pieces);
                // Dropped and a logged Fail exclude each other, so the two being equal, both true
                // or both false, is the contradiction.
                if ((o.Kind == MORVIK_OUTCOME_DROPPED) == decidingLogged) {
                    wrong = "its first piece that did not go, " + Describe(text) +
                            (decidingLogged ? ", was written and logged Fail" : ", was dropped unwritten");
                } else if (o.Kind == MORVIK_OUTCOME_REFUSED) {
                    bool refused = false;
                    for (const Pdu& pdu : PdusByText[text]) refused = refused || RefusalCause(pdu.Answer) == o.Cause;
                    if (!refused) wrong = "the modem gave " + Describe(text) + " no refusal with that cause";
                }
                if (!wrong.empty()) {
                    ++figures.OutcomeMismatches;
                    Problem(figures, said + wrong);
                }
            }
            // A final message without an outcome is counted in the branch below, so a lost one
            // also leaves FinalSent short of FinalMessages.
            if (id >= FinalFirst && id < FinalEnd) {
                ++figures.FinalMessages;
                if (o.Kind == MORVIK_OUTCOME_SENT) {
                    ++figures.FinalSent;
                } else {
                    Problem(figures, name + ", queued after the faults, ended with outcome " + std::to_string(o.Kind));
                }
            }
        } else if (id >= FinalFirst && id < FinalEnd) {
            ++figures.FinalMessages;
        }
    }

    for (const auto& [tag, outcomes] : Outcomes) {
        if (Accepted.count(tag) == 0) {
            figures.Unexpected += static_cast<int64_t>(outcomes.size());
            Problem(figures, "an outcome for message " + std::to_string(tag) + ", which was never accepted");
        }
    }
    for (const auto& [text, ends] : EndsByText) {
        if (ours.count(text) == 0) {
            figures.Unexpected += static_cast<int64_t>(ends.size());
            Problem(figures, "a log line for " + Describe(text) + ", which is no accepted piece");
        }
    }
    for (const auto& [text, pdus] : PdusByText) {
        if (ours.count(text) != 0) continue;
        for (const Pdu& pdu : pdus) {
            if (!pdu.Ok) continue;  // among the unreadable ones below
            ++figures.Unexpected;
            Problem(figures, "the modem got " + Describe(text) + ", which is no accepted piece");
        }
    }
    for (const std::string& raw : BrokenPdus) {
        ++figures.Unexpected;
        Problem(figures, "a PDU the modem could not read: " + raw.substr(0, 300));
    }
    return figures;
}
