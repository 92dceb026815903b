// The bound on the wait for a PDU's answer, against the test build of the library whose
// bound is 3 s instead of 60 s: a modem that answers nothing fails the piece as an "ERROR"
// would, and the worker goes on with the next.
#include <chrono>
#include <cstdio>

#include "SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class E2eSendBound : public SimFixture {};

TEST_F(E2eSendBound, ASilentAnswerFailsThePieceAfterTheBoundAndTheWorkerGoesOn)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->OpenSms(1));
    ASSERT_TRUE(Sim.SetMode(1, "silent"));

    EXPECT_EQ(1, host->SendSms(0, 0, "+123", "Unanswered"));
    EXPECT_EQ(1, host->SendSms(1, 0, "+456", "Other port"));
    const auto start = Clock::now();
    ASSERT_TRUE(host.WaitForLog("Send Msg +123 [Unanswered] Fail", 30000));
    const long long waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("a silent answer failed after %lld ms (bound 3 s)\n", waitedMs);
    EXPECT_GE(waitedMs, 2500);
    EXPECT_EQ(5, host->GetSmsError());

    EXPECT_TRUE(host.WaitForLog("Send Msg +456 [Other port] Success", 20000)) << "the worker went on";
    ASSERT_TRUE(Sim.SetMode(1, "normal"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+123", "Answered"));
    EXPECT_TRUE(host.WaitForLog("Send Msg +123 [Answered] Success", 20000));
    EXPECT_EQ(1, host.Count("InitPort COM1 ", true)) << "the port stayed open";
}

}  // namespace
