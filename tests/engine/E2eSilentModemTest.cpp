// A modem that never answers, sharing its one slow opening across the checks that follow
// it: the failed AT test, a send queued without a new opening, FreeSmsRes ending the
// worker's wait at once, the ports closed in order, and what an opening does after it.
#include <chrono>
#include <cstdio>
#include <vector>

#include "EngineMode.h"
#include "SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class E2eSilentModem : public SimFixture {};

TEST_F(E2eSilentModem, FailsTheATTestKeepsThePortAndEndsTheSendWaitAtShutdown)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(1));
    ASSERT_TRUE(Sim.SetMode(1, "silent"));
    Sim.Clear();

    auto start = Clock::now();
    EXPECT_EQ(1, host->OpenSms(0));
    const long long openingMs = MsSince(start);
    std::printf("opening a silent modem: %lld ms\n", openingMs);
    EXPECT_GE(openingMs, 9000) << "two tries of 50 polls";
    EXPECT_LT(openingMs, 30000);
    EXPECT_EQ(6, host->GetSmsError());
    EXPECT_EQ(1, host.Count("Test AT Cmd Fail"));
    EXPECT_EQ((std::vector<std::string>{"AT", "AT"}), Commands(1));

    // The port stays open: the send is queued without a new opening.
    start = Clock::now();
    EXPECT_EQ(1, host->SendSms(0, 0, "+123", "Queued"));
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(1, host.Count("InitPort COM1 ", true));
    ASSERT_TRUE(host.WaitForLog(EngineMode::PieceUnderWay(), 20000, 1, true));
    EXPECT_EQ(6, host->GetSmsError());

    start = Clock::now();
    EXPECT_EQ(1, host->FreeSmsRes());
    const long long shutdownMs = MsSince(start);
    std::printf("FreeSmsRes during a send wait: %lld ms\n", shutdownMs);
    EXPECT_LT(shutdownMs, 3000);
    EXPECT_EQ(5, host->GetSmsError());
    EXPECT_EQ("", MissingInOrder(host.Log(), {
                                                 "Send Msg +123 [Queued] Fail",
                                                 "ATComm::ThreadFun End",
                                                 "ClosePort 0 ",
                                                 "ClosePort 1 ",
                                             }));

    // After the shutdown an opening is refused as by a shut-down engine, and opens nothing.
    start = Clock::now();
    EXPECT_EQ(0, host->OpenSms(0));
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(1, host->GetSmsError());
    EXPECT_EQ(1, host.Count("InitPort COM1 ", true));
    EXPECT_EQ(0, host->SendSms(0, 0, "+123", "Refused"));
    // Unloading shuts down once more, with no port left to close.
    host.Unload();
    EXPECT_EQ(1, host.Count("ClosePort 0 "));
}

// A modem that neither prompts nor answers its pieces, beside one that answers, with one
// worker for both: while the mute port's grace for its owed prompt runs, the worker sends
// the other port's piece. Before: that piece waited behind every grace of the mute port.
// A scenario for each pacing: under Wine a process cannot load the library again after a
// port was used.
void MuteGraceHoldsUpOnlyItsOwnPieces(SimClient& sim, const char* pacing)
{
    HostDir::Settings settings;
    settings.EngineLines = {pacing};
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE, settings);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->OpenSms(1));
    ASSERT_TRUE(sim.Command("answers 1 mute mute"));
    EXPECT_EQ(1, host->SendSms(0, 1, "+111", "Mute 1"));
    EXPECT_EQ(1, host->SendSms(0, 2, "+111", "Mute 2"));
    EXPECT_EQ(1, host->SendSms(1, 3, "+222", "Beside it"));
    // The tags of the outcomes, in the order they came.
    std::vector<int32_t> tags;
    WaitUntil([&] {
        int32_t tag = 0, outcome = 0;
        while (host->GetSmsOutcome(nullptr, &tag, &outcome, nullptr, nullptr, nullptr) == 1) tags.push_back(tag);
        return tags.size() >= 3;
    }, 60000);
    EXPECT_EQ((std::vector<int32_t>{1, 3, 2}), tags);
}

TEST_F(E2eSilentModem, AMutePortsGraceHoldsUpOnlyItsOwnPieces)
{
    if (EngineMode::WorkerPerPort()) GTEST_SKIP() << "with a worker per port no port waits for another";
    MuteGraceHoldsUpOnlyItsOwnPieces(Sim, "Pacing=1");
}

TEST_F(E2eSilentModem, AMutePortsGraceHoldsUpOnlyItsOwnPiecesInFastPacing)
{
    if (EngineMode::WorkerPerPort()) GTEST_SKIP() << "with a worker per port no port waits for another";
    MuteGraceHoldsUpOnlyItsOwnPieces(Sim, "Pacing=0");
}

}  // namespace
