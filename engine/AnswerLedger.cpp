/*
 * Matches the lines a modem sends to the commands they answer. Commands whose wait ran out sit in
 * Owed, oldest first, and a final answer pays the front debt before it can count for the current
 * command. A caller classifies a line, passes it to IsOwnFinal during a wait or to Settle outside
 * one, and then reports how the wait ended, which can change whether the port is in step.
 */
#include "engine/AnswerLedger.h"

#include <algorithm>

AnswerLedger::LineKind AnswerLedger::Classify(const std::string& line, bool strict)
{
    if (line == "> ")
        return LineKind::Prompt;
    if (strict) {
        // rfind with position 0 tries only the start of the line, so it is a prefix test.
        const bool final = line == "OK" || line == "ERROR" || line.rfind("+CMS ERROR:", 0) == 0 ||
                           line.rfind("+CME ERROR:", 0) == 0;
        return final ? LineKind::Final : LineKind::Other;
    }
    // The letters anywhere in the line, but for an information response ("+INFO: LOOKUP",
    // "+COPS: ... BOOKWORKS"): a result code never begins with "+" unless it is an error.
    if (line.find("ERROR") != std::string::npos)
        return LineKind::Final;
    if (line.find("OK") != std::string::npos && line.compare(0, 1, "+") != 0)
        return LineKind::Final;
    return LineKind::Other;
}

void AnswerLedger::Expire(uint64_t nowMs)
{
    // The front is the oldest debt, so the loop can stop at the first one still within the limit.
    while (!Owed.empty() && nowMs - Owed.front().WrittenMs >= AnswerLimitMs)
        Owed.pop_front();
    for (Debt& debt : Owed) {
        if (debt.PromptDueMs != 0 && nowMs >= debt.PromptDueMs) debt.PromptDueMs = 0;
    }
}

bool AnswerLedger::PromptOwed(uint64_t nowMs) const
{
    for (const Debt& debt : Owed) {
        if (debt.PromptDueMs != 0 && nowMs < debt.PromptDueMs && nowMs - debt.WrittenMs < AnswerLimitMs)
            return true;
    }
    return false;
}

bool AnswerLedger::Settle(LineKind line)
{
    if (line == LineKind::Final && !Owed.empty()) {
        Owed.pop_front();
    } else if (line == LineKind::Prompt) {
        const auto owing = std::find_if(Owed.begin(), Owed.end(), [](const Debt& d) { return d.PromptDueMs != 0; });
        if (owing == Owed.end()) return false;
        owing->PromptDueMs = 0;
        // The prompting piece keeps its debt, since its final answer is still to come. With A, B
        // and C owed and the prompt due to B, A goes while B and C stay.
        Owed.erase(Owed.begin(), owing);
        return true;
    }
    return false;
}

bool AnswerLedger::IsOwnFinal(LineKind line, Kind current, bool& ownPrompt)
{
    if (line == LineKind::Prompt) {
        if (current == Kind::Piece) {
            ownPrompt = true;
            Owed.clear();
        }
        return false;
    }
    if (line != LineKind::Final)
        return false;
    if (!Owed.empty()) {
        Owed.pop_front();
        return false;
    }
    // Covers a port cut off without a recorded debt: Owed is empty, yet a piece still may not take
    // a final answer that comes before its prompt.
    return !(OutOfStep && current == Kind::Piece && !ownPrompt);
}

void AnswerLedger::Answered(Kind current, bool ownPrompt)
{
    // A plain command has no prompt to prove whose answer came, so its answer leaves the port out
    // of step.
    if (current == Kind::Piece && ownPrompt) {
        Owed.clear();
        OutOfStep = false;
    }
}

void AnswerLedger::Unanswered(uint64_t writtenMs, uint64_t promptDueMs)
{
    if (Owed.size() >= MaxDebts)
        Owed.pop_front();
    Owed.push_back({writtenMs, promptDueMs});
    OutOfStep = true;
}

void AnswerLedger::Reset()
{
    Owed.clear();
    OutOfStep = false;
}
