// Which final answer is whose, for sequences of lines as a modem sends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/AnswerLedger.h"

namespace {

using Kind = AnswerLedger::Kind;

constexpr uint64_t Limit = 120000;

// Feeds a piece's wait the lines in order; the index of the line taken as its own final
// answer, or -1.
int PieceWait(AnswerLedger& ledger, const std::vector<std::string>& lines)
{
    bool ownPrompt = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (ledger.IsOwnFinal(AnswerLedger::Classify(lines[i]), Kind::Piece, ownPrompt)) {
            ledger.Answered(Kind::Piece, ownPrompt);
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST(AnswerLedger, ClassifiesPromptsAndFinalAnswers)
{
    EXPECT_EQ(AnswerLedger::LineKind::Prompt, AnswerLedger::Classify("> "));
    EXPECT_EQ(AnswerLedger::LineKind::Final, AnswerLedger::Classify("OK"));
    EXPECT_EQ(AnswerLedger::LineKind::Final, AnswerLedger::Classify("+CMS ERROR: 500"));
    EXPECT_EQ(AnswerLedger::LineKind::Final, AnswerLedger::Classify("BROOKLYN BOOKWORKS"));
    EXPECT_EQ(AnswerLedger::LineKind::Other, AnswerLedger::Classify("+CMGS: 7"));
    EXPECT_EQ(AnswerLedger::LineKind::Other, AnswerLedger::Classify(">"));
    // An information response with the letters OK is no answer: a refusal after it is.
    EXPECT_EQ(AnswerLedger::LineKind::Other, AnswerLedger::Classify("+INFO: LOOKUP"));
    // Strictly, only the result codes themselves.
    EXPECT_EQ(AnswerLedger::LineKind::Final, AnswerLedger::Classify("OK", true));
    EXPECT_EQ(AnswerLedger::LineKind::Final, AnswerLedger::Classify("ERROR", true));
    EXPECT_EQ(AnswerLedger::LineKind::Final, AnswerLedger::Classify("+CMS ERROR: 500", true));
    EXPECT_EQ(AnswerLedger::LineKind::Final, AnswerLedger::Classify("+CME ERROR: 10", true));
    EXPECT_EQ(AnswerLedger::LineKind::Other, AnswerLedger::Classify("BROOKLYN BOOKWORKS", true));
    EXPECT_EQ(AnswerLedger::LineKind::Other, AnswerLedger::Classify("+INFO: LOOKUP", true));
    EXPECT_EQ(AnswerLedger::LineKind::Prompt, AnswerLedger::Classify("> ", true));
}

TEST(AnswerLedger, InStepTheFirstFinalAnswerIsTheCommandsWithOrWithoutAPrompt)
{
    AnswerLedger ledger(Limit);
    EXPECT_EQ(2, PieceWait(ledger, {"> ", "+CMGS: 1", "OK"}));
    EXPECT_EQ(1, PieceWait(ledger, {"+CMGS: 2", "OK"}));
    EXPECT_EQ(0, PieceWait(ledger, {"+CMS ERROR: 500"}));
    EXPECT_TRUE(ledger.InStep());
}

TEST(AnswerLedger, AfterAnUnansweredPieceItsLateAnswerGoesToItAndTheNextWaitsForItsPrompt)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int own;
    };
    const Case cases[] = {
        {"late answer, then own prompt and refusal", {"+CMGS: 7", "OK", "> ", "+CMS ERROR: 500"}, 3},
        {"late answer dropped already, own prompt, OK", {"> ", "+CMGS: 8", "OK"}, 2},
        {"a final before the own prompt is never its own", {"OK", "OK", "> ", "ERROR"}, 3},
        {"no own prompt: nothing is its own", {"OK", "+CMS ERROR: 500", "OK"}, -1},
    };
    for (const Case& c : cases) {
        AnswerLedger ledger(Limit);
        ledger.Unanswered(0);
        EXPECT_FALSE(ledger.InStep()) << c.what;
        EXPECT_EQ(c.own, PieceWait(ledger, c.lines)) << c.what;
        EXPECT_EQ(c.own >= 0, ledger.InStep()) << c.what;
    }
}

TEST(AnswerLedger, CommandsOfAnOpeningTakeFinalsAfterWhatEarlierCommandsOwe)
{
    AnswerLedger ledger(Limit);
    ledger.Unanswered(0);  // the first AT, unanswered within its wait
    bool prompt = false;
    EXPECT_FALSE(ledger.IsOwnFinal(AnswerLedger::LineKind::Final, Kind::Command, prompt)) << "the first AT's OK";
    EXPECT_TRUE(ledger.IsOwnFinal(AnswerLedger::LineKind::Final, Kind::Command, prompt)) << "the second AT's";
    // Found unread before a write, a final settles a debt too.
    ledger.Unanswered(0);
    ledger.Settle(AnswerLedger::LineKind::Final);
    EXPECT_EQ(0u, ledger.Debts());
}

TEST(AnswerLedger, DebtsOlderThanTheLimitAreDroppedAndTheirNumberIsBounded)
{
    AnswerLedger ledger(Limit);
    ledger.Unanswered(1000);
    ledger.Unanswered(5000);
    ledger.Expire(1000 + Limit - 1);
    EXPECT_EQ(2u, ledger.Debts());
    ledger.Expire(1000 + Limit);
    EXPECT_EQ(1u, ledger.Debts());
    for (size_t i = 0; i < 2 * AnswerLedger::MaxDebts; ++i) ledger.Unanswered(9000);
    EXPECT_EQ(AnswerLedger::MaxDebts, ledger.Debts());
    ledger.Reset();
    EXPECT_EQ(0u, ledger.Debts());
    EXPECT_TRUE(ledger.InStep());
}

TEST(AnswerLedger, APieceUnansweredBeforeItsPromptOwesThePromptUntilItsGrace)
{
    AnswerLedger ledger(Limit);
    ledger.Unanswered(100, 0);        // a command: owes its final only
    ledger.Unanswered(1000, 9000);    // a piece whose prompt had not come
    EXPECT_TRUE(ledger.PromptOwed(8999));
    EXPECT_FALSE(ledger.PromptOwed(9000)) << "the grace has passed";
    // The late prompt is the piece's, and the command before it is done.
    ledger.Settle(AnswerLedger::LineKind::Prompt);
    EXPECT_FALSE(ledger.PromptOwed(2000));
    EXPECT_EQ(1u, ledger.Debts()) << "the piece still owes its final";
    ledger.Settle(AnswerLedger::LineKind::Final);
    EXPECT_EQ(0u, ledger.Debts());
    // A prompt that nobody owes settles nothing.
    ledger.Unanswered(100, 0);
    ledger.Settle(AnswerLedger::LineKind::Prompt);
    EXPECT_EQ(1u, ledger.Debts());
    // A grace passed: the debt owes its final only.
    ledger.Unanswered(1000, 3000);
    ledger.Expire(3000);
    EXPECT_FALSE(ledger.PromptOwed(2000));
    EXPECT_EQ(2u, ledger.Debts());
}

TEST(AnswerLedger, AClosedPortStaysOutOfStepUnlessItsDeviceWent)
{
    AnswerLedger ledger(Limit);
    ledger.CutOff();  // a wait that a close ended
    ledger.Closed();
    EXPECT_FALSE(ledger.InStep()) << "the modem may still answer what the close cut off";
    EXPECT_EQ(-1, PieceWait(ledger, {"OK"})) << "a final before the piece's prompt is not its own";
    EXPECT_EQ(1, PieceWait(ledger, {"> ", "ERROR"}));
    EXPECT_TRUE(ledger.InStep());
    ledger.Unanswered(0);
    ledger.Closed();
    EXPECT_EQ(0u, ledger.Debts());
    ledger.Reset();
    EXPECT_TRUE(ledger.InStep()) << "a new device owes nothing";
}

}  // namespace
