#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "SimRecord.h"

// What a soak's run did to each piece, from three records that do not know each other:
// the host's own (each accepted message, each outcome that GetSmsOutcome gave), the trace
// log's "Send Msg <phone> [<text>] Success|Fail" lines, and the modem simulator's record of
// every PDU it got, what it answered, and when that answer left it. Every piece has a text
// of its own, which ties the three together.
struct SoakFigures {
    int64_t Messages = 0, Pieces = 0;
    int64_t Sent = 0, Failed = 0;
    // Accepted and never ended; ended or delivered more than once; a "Success" without the
    // modem's OK to that very PDU, a "Fail" for a PDU the modem answered OK in time, or an
    // outcome whose count of sent pieces differs from their lines.
    int64_t Lost = 0, Doubled = 0, MisCredited = 0;
    // A PDU on another modem than its port's; a PDU, line or outcome of no accepted piece, or
    // a PDU the modem could not read.
    int64_t Misrouted = 0, Unexpected = 0;
    // Messages whose outcome names another end than that of their first piece that did not
    // go (in the order of the pieces), or a refusal the modem did not give.
    int64_t OutcomeMismatches = 0;
    // "Fail" although the modem said OK, rightly: the OK came after the bound, the modem had
    // not prompted for the PDU (the library cannot tell its OK from an earlier one's), the
    // device went before the OK could be read, or the host closed the port or shut down.
    int64_t FailedOkLate = 0, FailedOkUnprompted = 0, FailedOkHungUp = 0, FailedOkStalled = 0, FailedOkCutOff = 0;
    // Successes whose wait's log line was too long to show the PDU's +CMGS reference.
    int64_t Unverifiable = 0;
    // The messages queued after the faults had stopped, and how many of them went.
    int64_t FinalMessages = 0, FinalSent = 0;
    std::vector<std::string> Problems;  // the first few, described
};

class SoakAudit {
public:
    // inTimeMs: an OK that left the modem at most this long after the PDU was in time.
    // Messages with ids in [finalFirst, finalEnd) were queued after the faults.
    SoakAudit(int inTimeMs, int32_t finalFirst, int32_t finalEnd);

    void ReadAccepted(const std::string& path);
    void ReadOutcomes(const std::string& path);
    // The trace log's lines without their stamps.
    void ReadTrace(const std::vector<std::string>& lines);
    void ReadRecord(const std::vector<SimRecord>& records);

    SoakFigures Run();

private:
    struct Message {
        int Port;
        int Pieces;
    };
    struct Outcome {
        int Port, Kind, Sent, Pieces, Cause;
    };
    struct LogEnd {
        size_t Line;
        bool Success;
        int Port;
    };
    struct Pdu {
        size_t Index;  // in the record
        int Com;
        int Id;
        int Ref;
        bool Prompted;
        bool Ok;
        std::string Answer;
        std::string Hex;
    };

    void Problem(SoakFigures& figures, const std::string& text);
    void CheckSuccess(SoakFigures& figures, const std::string& text, const LogEnd& end, const std::vector<Pdu>& pdus);
    void CheckFail(SoakFigures& figures, const std::string& text, const LogEnd& end, const std::vector<Pdu>& pdus);
    bool HungUpBeforeNextCommand(const Pdu& pdu) const;
    // The line was stopped while the PDU was entered (from its AT+CMGS to its Ctrl-Z): the
    // PDU waited in the line and reached the modem only when it was let go, maybe after the
    // library's bound, however quickly the modem then answered.
    bool StalledWhileEntered(const Pdu& pdu) const;
    bool CutOff(const LogEnd& end) const;
    // The "+CMGS: <ref>" of the PDU in a READ line between its write and its "Send Msg"
    // line: 1 found, 0 not, -1 a line too long to tell.
    int ReferenceRead(const Pdu& pdu, const LogEnd& end) const;
    // The trace line of the PDU's last write before its "Send Msg" line (the trace's size
    // when there is none), and the lines from just before it to that end, for a problem.
    size_t LastWrite(const Pdu& pdu, const LogEnd& end) const;
    std::string Excerpt(const Pdu& pdu, const LogEnd& end) const;

    const int InTimeMs;
    const int32_t FinalFirst, FinalEnd;

    std::map<int32_t, Message> Accepted;
    std::unordered_map<int32_t, std::vector<Outcome>> Outcomes;

    std::vector<std::string> Trace;
    std::unordered_map<std::string, std::vector<LogEnd>> EndsByText;
    std::unordered_map<std::string, std::vector<size_t>> WritesByHex;
    std::vector<std::vector<size_t>> EndLinesOfPort = std::vector<std::vector<size_t>>(32);
    std::vector<std::vector<size_t>> ClosesOfPort = std::vector<std::vector<size_t>>(32);
    std::vector<size_t> ShutdownLines;

    std::unordered_map<std::string, std::vector<Pdu>> PdusByText;
    std::unordered_map<int, long long> AnsweredAfterMs;
    // Per modem: the record's command, hang-up and replug lines, in order (index, is a command).
    std::map<int, std::vector<std::pair<size_t, bool>>> LineEvents;
    // Per modem: the record's mode lines, in order (index, the mode stops the line).
    std::map<int, std::vector<std::pair<size_t, bool>>> Modes;
    std::vector<std::string> BrokenPdus;  // raw record lines
};
