// A line that stops taking the library's output in the middle of a send (as when a modem
// drops CTS): the PDU's write cannot finish. A shutdown or a close of the port must still
// end that write within moments, and the piece counts as failed.
#include <chrono>
#include <cstdio>
#include <thread>

#include "EngineMode.h"
#include "SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class E2eStall : public SimFixture {
protected:
    // Opens port 0, stalls the line and queues a piece: its AT+CMGS (one chunk) is handed
    // to the driver, which cannot write it, and the PDU then waits for the driver; true once
    // that is so.
    bool StartStalledSend(MorvikHost& host)
    {
        if (host->OpenSms(0) != 1 || !Sim.SetMode(1, "stall")) return false;
        if (host->SendSms(0, 0, "+123", AsciiText(70).c_str()) != 1) return false;
        if (!host.WaitForLog("WRITE: AT+CMGS=", 20000, 1, true)) return false;
        WaitUntil([] { return false; }, 500);
        return host.Count("WRITE: 0011", true) == 0;
    }
};

TEST_F(E2eStall, FreeSmsResEndsAStalledWritePromptly)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_TRUE(StartStalledSend(host));

    const auto start = Clock::now();
    EXPECT_EQ(1, host->FreeSmsRes());
    const long long ms = MsSince(start);
    std::printf("FreeSmsRes during a stalled write: %lld ms\n", ms);
    EXPECT_LT(ms, 5000) << "before: 37 s, the worker's stop running into its time-out";
    EXPECT_EQ(5, host->GetSmsError());
    const std::vector<std::string> log = host.Log();
    EXPECT_EQ("", MissingInOrder(log, {"Send Msg +123 [" + AsciiText(70) + "] Fail", "ATComm::ThreadFun End",
                                      "ClosePort 0 "}));
    for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("WAIT failed")) << line;
}

TEST_F(E2eStall, CloseSmsEndsAStalledWriteAndTheWorkerGoesOn)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_TRUE(StartStalledSend(host));

    const auto start = Clock::now();
    EXPECT_EQ(1, host->CloseSms(0));
    ASSERT_TRUE(host.WaitForLog("ClosePort 0 ", 20000));
    const long long ms = MsSince(start);
    std::printf("CloseSms during a stalled write: %lld ms\n", ms);
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(1, host.Count("Send Msg +123 [" + AsciiText(70) + "] Fail"));
    // Classic: its PDU never got through whole, so the modem cannot have sent it; the line
    // took no output. Fast pacing: the close ended the wait for the prompt.
    int32_t outcome = 0;
    EXPECT_EQ(1, host->GetSmsOutcome(nullptr, nullptr, &outcome, nullptr, nullptr, nullptr));
    EXPECT_EQ(EngineMode::FastPacing() ? MORVIK_OUTCOME_CUT_OFF : MORVIK_OUTCOME_NO_ANSWER, outcome);

    // The line takes output again; the port opens anew and sends. The opening waits for the
    // close, whose line is written before the port is gone (a message sent at once could
    // still find the port open and be dropped by its close).
    ASSERT_TRUE(Sim.SetMode(1, "normal"));
    EXPECT_EQ(1, host->OpenSms(0));
    EXPECT_EQ(1, host->SendSms(0, 0, "+123", "Afterwards"));
    EXPECT_TRUE(host.WaitForLog("Send Msg +123 [Afterwards] Success", 20000));
}

// A modem left in the text entry of a piece whose PDU a close cut off, on a line that takes
// no output when the port is opened again: the opening's ESC is dropped with its hand-off's
// time-out (2 s for a byte), and the line takes output again before the AT test, whose AT
// goes into the text entry. Before: the second AT went there too, and the opening failed
// its test.
TEST_F(E2eStall, AnOpeningWhoseEscapeTheLineDroppedEndsTheTextEntryBeforeItsSecondTest)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.SetMode(1, "stall cmgs"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+123", "Cut off"));
    ASSERT_TRUE(Sim.WaitFor([](const std::vector<SimRecord>& records) {
        for (const SimRecord& r : records) {
            if (r.type == "command" && r.text.rfind("AT+CMGS=", 0) == 0) return true;
        }
        return false;
    }, 20000));
    EXPECT_EQ(1, host->CloseSms(0));
    ASSERT_TRUE(host.WaitForLog("ClosePort 0 ", 20000));
    ASSERT_TRUE(Sim.SetMode(1, "stall"));

    const int escapes = host.Count("WRITE: <ESC>");
    int32_t opened = -1;
    std::thread opener([&] { opened = host->OpenSms(0); });
    const bool handed = host.WaitForLog("WRITE: <ESC>", 20000, escapes + 1);
    WaitUntil([] { return false; }, 2500);
    EXPECT_TRUE(Sim.SetMode(1, "normal"));
    opener.join();
    ASSERT_TRUE(handed);
    EXPECT_EQ(1, opened);
    EXPECT_EQ(0, host.Count("Test AT Cmd Fail"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+123", "After"));
    EXPECT_TRUE(host.WaitForLog("Send Msg +123 [After] Success", 30000));
}

}  // namespace
