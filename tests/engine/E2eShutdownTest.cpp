// FreeSmsRes against openings and sends on other host threads, in both orders and racing:
// after the shutdown no port opens, and every SendSms that returned 1 gets exactly one
// outcome.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "SimFixture.h"

namespace {

class E2eShutdown : public SimFixture {
protected:
    // Every opening of COM1 in the log is matched by a close of port 0: nothing stays open
    // behind the shutdown.
    static void ExpectEveryOpeningClosed(const MorvikHost& host)
    {
        EXPECT_EQ(host.Count("InitPort COM1 ", true), host.Count("ClosePort 0 ")) << ::testing::PrintToString(host.Log());
    }

    // Takes every outcome until none comes for a while.
    static int Outcomes(MorvikHost& host, int32_t& lastKind)
    {
        int count = 0;
        int32_t kind = 0;
        while (WaitUntil([&] { return host->GetSmsOutcome(nullptr, nullptr, &kind, nullptr, nullptr, nullptr) == 1; },
                         300)) {
            ++count;
            lastKind = kind;
        }
        return count;
    }
};

// Before: OpenSms opened the port after the shutdown (1 with code 6), which stayed open and
// held its device until the unload.
TEST_F(E2eShutdown, AfterFreeSmsResNoPortOpens)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    EXPECT_EQ(1, host->FreeSmsRes());

    EXPECT_EQ(0, host->OpenSms(0));
    EXPECT_EQ(1, host->GetSmsError()) << "the code of a shut-down engine";
    EXPECT_EQ(0, host->SendSms(0, 0, "+123", "After the shutdown"));
    EXPECT_EQ(0, host->GetSmsPending(-1));
    ExpectEveryOpeningClosed(host);

    // The device is free for another load while this one is still loaded.
    MorvikHost other(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(other.Loaded()) << other.LoadError();
    EXPECT_EQ(1, other->OpenSms(0)) << "code " << other->GetSmsError();
}

// A message queued just before the shutdown is dropped by it: one outcome, nothing pending.
TEST_F(E2eShutdown, AMessageQueuedBeforeFreeSmsResGetsItsOutcome)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->SendSms(0, 0, "+123", AsciiText(3000).c_str()));
    EXPECT_EQ(1, host->FreeSmsRes());
    EXPECT_EQ(0, host->GetSmsPending(-1));
    int32_t kind = 0;
    EXPECT_EQ(1, Outcomes(host, kind));
    ExpectEveryOpeningClosed(host);
}

// A long text (its cutting takes a few milliseconds) sent while another thread calls
// FreeSmsRes, on fresh loads, on an open port and on one that the send opens. Before:
// within a few trials SendSms returned 1, its pieces stayed pending for good with no
// outcome, and the port was opened after the shutdown.
TEST_F(E2eShutdown, SendSmsRacingFreeSmsResEndsWithOneOutcomeOrARefusal)
{
    constexpr int Trials = 20;
    const std::string text = AsciiText(50000);
    int accepted = 0;
    for (int trial = 0; trial < Trials; ++trial) {
        MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
        ASSERT_TRUE(host.Loaded()) << host.LoadError();
        if (trial % 2 == 0) {
            ASSERT_EQ(1, host->OpenSms(0));
        } else {
            ASSERT_EQ(-2, host->GetSmsStatus(0));
            ASSERT_TRUE(host.WaitForLog("ATComm::ThreadFun Start", 5000));
        }
        std::atomic<int> ready{0};
        int32_t sent = -1;
        std::thread sender([&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            sent = host->SendSms(0, trial, "+123", text.c_str());
        });
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        // About as long as the cutting of the text, so that the two meet.
        std::this_thread::sleep_for(std::chrono::microseconds(trial / 2 * 200));
        EXPECT_EQ(1, host->FreeSmsRes());
        sender.join();
        accepted += sent;

        EXPECT_EQ(0, host->GetSmsPending(-1)) << "trial " << trial;
        int32_t kind = 0;
        EXPECT_EQ(sent == 1 ? 1 : 0, Outcomes(host, kind)) << "trial " << trial;
        ExpectEveryOpeningClosed(host);
        if (HasFailure()) break;
    }
    std::printf("SendSms racing FreeSmsRes: %d of %d accepted\n", accepted, Trials);
}

}  // namespace
