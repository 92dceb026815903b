// What the gateway makes of each outcome of the library: the row's end, a retry with its
// pause, a port that rests. One row per case.
#include <gtest/gtest.h>

#include "CauseTable.h"
#include "RowJudge.h"

namespace {

struct Case {
    int Outcome, Cause, Sent, Pieces, AttemptsBefore;
    bool ResendUnknown;
    const char* State;
    int64_t RetryAfterMs;
    bool Rests;
};

class RowJudgeTest : public ::testing::TestWithParam<Case> {};

TEST_P(RowJudgeTest, EndsTheRowAsTheOutcomeMeans)
{
    const Case c = GetParam();
    GatewaySettings settings;
    settings.MaxAttempts = 3;
    settings.RetryPauseMs = 1000;
    settings.ResendUnknown = c.ResendUnknown;
    LibraryOutcome outcome;
    outcome.Port = 2;
    outcome.Outcome = c.Outcome;
    outcome.Cause = c.Cause;
    outcome.Sent = c.Sent;
    outcome.Pieces = c.Pieces;
    const Judgement j = JudgeOutcome(outcome, c.AttemptsBefore, settings);
    EXPECT_EQ(j.Row.State, c.State);
    EXPECT_EQ(j.Row.RetryAfterMs, c.RetryAfterMs);
    EXPECT_EQ(j.RestPort.has_value(), c.Rests);
    EXPECT_EQ(j.Row.Outcome, c.Outcome);
    EXPECT_EQ(j.Row.Cause, c.Cause);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RowJudgeTest,
    ::testing::Values(
        Case{MORVIK_OUTCOME_SENT, 0, 2, 2, 0, false, "sent", 0, false},
        // Permanent: the number or the message; never again.
        Case{MORVIK_OUTCOME_REFUSED, 30, 0, 1, 0, false, "failed", 0, false},
        Case{MORVIK_OUTCOME_REFUSED, 304, 0, 1, 0, false, "failed", 0, false},
        // Temporary: again after 1 s, then 2 s; the third attempt is the last.
        Case{MORVIK_OUTCOME_REFUSED, 42, 0, 1, 0, false, "queued", 1000, false},
        Case{MORVIK_OUTCOME_REFUSED, 42, 0, 1, 1, false, "queued", 2000, false},
        Case{MORVIK_OUTCOME_REFUSED, 42, 0, 1, 2, false, "failed", 0, false},
        Case{MORVIK_OUTCOME_REFUSED, 0, 0, 1, 0, false, "queued", 1000, false},
        // A refusal after some of its pieces went: never sent whole again.
        Case{MORVIK_OUTCOME_REFUSED, 42, 1, 3, 0, false, "failed", 0, false},
        // The SIM or the network: the port rests, the row goes to another at once.
        Case{MORVIK_OUTCOME_REFUSED, 311, 0, 1, 0, false, "queued", 0, true},
        Case{MORVIK_OUTCOME_REFUSED, 331, 0, 1, 2, false, "failed", 0, true},
        // May have gone: unknown, or again when the settings say so; the port rests.
        Case{MORVIK_OUTCOME_NO_ANSWER, 0, 0, 1, 0, false, "unknown", 0, true},
        Case{MORVIK_OUTCOME_NO_ANSWER, 0, 0, 1, 0, true, "queued", 0, true},
        Case{MORVIK_OUTCOME_DEVICE_GONE, 0, 0, 1, 0, false, "unknown", 0, true},
        Case{MORVIK_OUTCOME_CUT_OFF, 0, 0, 1, 0, false, "unknown", 0, false},
        Case{MORVIK_OUTCOME_NOT_ENCODABLE, 0, 0, 1, 0, false, "refused", 0, false},
        // Never written: back to the queue.
        Case{MORVIK_OUTCOME_DROPPED, 0, 0, 1, 0, false, "queued", 0, false}));

TEST(CauseTableTest, SortsTheCausesOfTheStandard)
{
    const std::pair<int, CauseKind> causes[] = {
        {1, CauseKind::Permanent},   {21, CauseKind::Permanent},  {27, CauseKind::Temporary},
        {38, CauseKind::Temporary},  {42, CauseKind::Temporary},  {60, CauseKind::Temporary},
        {96, CauseKind::Permanent},  {192, CauseKind::Temporary}, {195, CauseKind::Permanent},
        {170, CauseKind::Permanent}, {211, CauseKind::Temporary}, {310, CauseKind::Port},
        {330, CauseKind::Port},      {304, CauseKind::Permanent}, {500, CauseKind::Temporary},
        {515, CauseKind::Port},
    };
    for (const auto& [cause, kind] : causes) EXPECT_EQ(ClassifyCause(cause), kind) << "cause " << cause;
}

TEST(CheckRowTest, RefusesWhatNoModemCouldSend)
{
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"+4915551234567", "Hello", ""},
        {"4915551234567", "Hello", ""},
        {"", "Hello", "empty phone"},
        {"+", "Hello", "malformed phone: an optional + and 1 to 20 digits"},
        {"+49 155", "Hello", "malformed phone: an optional + and 1 to 20 digits"},
        {"123456789012345678901", "Hello", "malformed phone: an optional + and 1 to 20 digits"},
        {"+4915551234567", "", "empty text"},
    };
    for (const auto& [phone, text, why] : rows) EXPECT_EQ(CheckRow(phone, text), why) << phone;
}

} // namespace
