// The pairing of a modem's answers with the engine's commands, against a modem whose output
// is fuzzed bytes: a run of exchanges (set-up commands and pieces), some of whose waits run
// out of time, each taking the lines that the port's line handling cuts from the bytes.
// Whatever comes: a piece of a port out of step never takes a final answer that came
// before its own prompt, a piece answered after its prompt puts the port back in step, a
// prompt is owed for its grace only, and what is owed stays bounded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "engine/AnswerLedger.h"
#include "serial/ReceivedLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    ReceivedLines lines;
    AnswerLedger ledger(120000);
    uint64_t now = 0;
    for (int exchange = 0; exchange < 64 && input.Byte() != 0xFF; ++exchange) {
        const uint8_t steer = input.Byte();
        const AnswerLedger::Kind kind = (steer & 1) ? AnswerLedger::Kind::Piece : AnswerLedger::Kind::Command;
        // How many lines the wait takes before its bound runs out.
        const unsigned bound = steer >> 1;
        // What the modem sends during this wait.
        const std::string bytes = input.Bytes(input.Byte());

        // Before the command: what is unread settles debts, then goes.
        for (const std::string& line : lines.TakeUnread().Lines) ledger.Settle(AnswerLedger::Classify(line));
        now += input.Byte() * 100u;
        ledger.Expire(now);
        FUZZ_CHECK(!ledger.PromptOwed(now + 5000));

        const bool outOfStep = !ledger.InStep();
        for (char c : bytes) lines.OnByte(static_cast<uint8_t>(c));
        bool ownPrompt = false;
        bool answered = false;
        for (unsigned taken = 0; taken < bound; ++taken) {
            const std::string line = lines.TakeLine();
            if (line.empty()) break;
            const bool promptBefore = ownPrompt;
            if (ledger.IsOwnFinal(AnswerLedger::Classify(line), kind, ownPrompt)) {
                FUZZ_CHECK(AnswerLedger::Classify(line) == AnswerLedger::LineKind::Final);
                if (outOfStep && kind == AnswerLedger::Kind::Piece) FUZZ_CHECK(promptBefore);
                answered = true;
                break;
            }
        }
        if (answered) {
            ledger.Answered(kind, ownPrompt);
            if (kind == AnswerLedger::Kind::Piece && ownPrompt) FUZZ_CHECK(ledger.InStep() && ledger.Debts() == 0);
        } else {
            // A piece without its prompt owes that prompt for a grace.
            const bool promptOwed = kind == AnswerLedger::Kind::Piece && !ownPrompt;
            ledger.Unanswered(now, promptOwed ? now + 5000 : 0);
            if (promptOwed) FUZZ_CHECK(ledger.PromptOwed(now));
        }
        FUZZ_CHECK(ledger.Debts() <= AnswerLedger::MaxDebts);
    }
    return 0;
}
