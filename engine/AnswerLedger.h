#pragma once

#include <cstdint>
#include <deque>
#include <string>

// Which answer lines of a port belong to which command.
//
// A modem answers its commands in the order they were written. While every wait on the port
// has ended with its final answer ("OK" or "ERROR" in a line), the port is in step: the
// next final answer is the next command's. A wait that ran out of time leaves a debt: that
// command's final answer may still come, and it must not be taken as a later command's.
// The port is then out of step, and:
// - a final answer goes to the oldest debt while there is one;
// - a piece (a PDU announced by AT+CMGS) takes a final answer as its own only after its own
//   prompt ("> ") has come; the prompt also settles every debt, since an in-order modem
//   has finished every earlier command before it prompts for a new one;
// - a piece answered after its prompt puts the port back in step.
// A piece whose wait ran out before its prompt came also owes that prompt for a grace after
// the wait: nothing new is written to the port meanwhile, so that the late prompt (and the
// answer after it) cannot be taken for the new command's. A modem is taken to prompt within
// that grace or not at all, and to answer within two send bounds or not at all: older
// debts are dropped. A port out of step with nothing owed comes back in step once its line
// has been quiet for a while (a modem that never prompts would otherwise stay out of step
// for good).
class AnswerLedger {
public:
    enum class Kind { Command, Piece };
    enum class LineKind { Other, Prompt, Final };

    static constexpr size_t MaxDebts = 64;

    explicit AnswerLedger(uint64_t answerLimitMs) : AnswerLimitMs(answerLimitMs) {}

    // A final answer is a line that holds "OK" or "ERROR" anywhere (an information response,
    // a line that begins with "+", only with "ERROR"); strictly, one that is
    // "OK" or "ERROR", or a "+CMS ERROR: <n>" or "+CME ERROR: <n>" result (so that an
    // information line such as "BROOKLYN BOOKWORKS" is no answer).
    static LineKind Classify(const std::string& line, bool strict = false);

    bool InStep() const { return !OutOfStep; }
    size_t Debts() const { return Owed.size(); }

    // Before a command is written: drops the debts that can no longer be paid, and the
    // prompts whose grace has passed.
    void Expire(uint64_t nowMs);
    // A piece's prompt may still come: nothing new should be written yet.
    bool PromptOwed(uint64_t nowMs) const;
    // A line that came while no command waited (found queued before a write). A prompt is
    // the oldest owed prompt's, and every debt before it is done: true then (the modem is
    // in that piece's text entry, unless an ESC already ended it).
    bool Settle(LineKind line);
    // A line during the wait of a command of kind current: true when it is that command's
    // final answer. ownPrompt tracks whether a piece's prompt has come.
    bool IsOwnFinal(LineKind line, Kind current, bool& ownPrompt);
    // The wait ended with the command's own final answer.
    void Answered(Kind current, bool ownPrompt);
    // The wait ran out of time; writtenMs is when the command was written. promptDueMs,
    // for a piece whose prompt had not come, is the end of the grace for that prompt.
    void Unanswered(uint64_t writtenMs, uint64_t promptDueMs = 0);
    // A wait ended by a close or the shutdown: the modem may still answer its command,
    // whenever the port is next used. The port is out of step.
    void CutOff() { OutOfStep = true; }
    // A close of the port whose device is still there: the debts go, but a port out of step
    // stays so (what a close cut off may be answered on the port opened again).
    void Closed() { Owed.clear(); }
    // A device gone: nothing is owed, and a new device starts in step.
    void Reset();
    // Out of step with nothing owed, and the line has stayed quiet: whatever a cut-off wait
    // or a late answer left has come or will not come, and the port is in step again.
    void QuietAfterFault() { OutOfStep = OutOfStep && !Owed.empty(); }

private:
    struct Debt {
        uint64_t WrittenMs;
        uint64_t PromptDueMs;  // 0: no prompt owed
    };
    std::deque<Debt> Owed;  // the unanswered commands, oldest first
    bool OutOfStep = false;
    uint64_t AnswerLimitMs;
};
