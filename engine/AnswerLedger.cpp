#include "engine/AnswerLedger.h"

AnswerLedger::LineKind AnswerLedger::Classify(const std::string& line, bool strict)
{
    if (line == "> ")
        return LineKind::Prompt;
    if (strict) {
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
    while (!Owed.empty() && nowMs - Owed.front() >= AnswerLimitMs)
        Owed.pop_front();
}

void AnswerLedger::Settle(LineKind line)
{
    if (line == LineKind::Final && !Owed.empty())
        Owed.pop_front();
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
    return !(OutOfStep && current == Kind::Piece && !ownPrompt);
}

void AnswerLedger::Answered(Kind current, bool ownPrompt)
{
    if (current == Kind::Piece && ownPrompt) {
        Owed.clear();
        OutOfStep = false;
    }
}

void AnswerLedger::Unanswered(uint64_t writtenMs)
{
    if (Owed.size() >= MaxDebts)
        Owed.pop_front();
    Owed.push_back(writtenMs);
    OutOfStep = true;
}

void AnswerLedger::Reset()
{
    Owed.clear();
    OutOfStep = false;
}
