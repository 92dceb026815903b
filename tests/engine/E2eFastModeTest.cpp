// Fast pacing with a worker per port ([Engine] Pacing=0, WorkerPerPort=1): the PDU waits for
// the modem's prompt, a silent modem holds back only its own port, and closes and the
// shutdown still end every worker's wait at once.
#include <chrono>
#include <cstdio>
#include <string>

#include "SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time out of the measured waits. The cast cuts off
// fractions, so 4499.9 ms counts as 4499.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class E2eFastMode : public SimFixture {
protected:
    // Both library builds used below get these same settings, so the tests differ only in the send
    // bound and in what the modems do.
    static HostDir::Settings Fast()
    {
        HostDir::Settings settings;
        settings.EngineLines = {"Pacing=0", "WorkerPerPort=1"};
        return settings;
    }
};

TEST_F(E2eFastMode, APromptThatNeverComesEndsThePieceWithEscAndALateOneIsWaitedFor)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Fast());
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    // Drops what the opening left in the simulator's records, so that Messages(1) below speaks of
    // this send alone.
    Sim.Clear();

    ASSERT_TRUE(Sim.Command("answers 1 mute"));
    const auto start = Clock::now();
    EXPECT_EQ(1, host->SendSms(0, 1, "+111", "Never prompted"));
    ASSERT_TRUE(host.WaitForLog("Send Msg +111 [Never prompted] Fail", 20000));
    const long long ms = MsSince(start);
    std::printf("a prompt that never comes: %lld ms\n", ms);
    // Only the lower bound is tested here: a piece that failed at once, without waiting for the
    // prompt, would be caught. The upper bound is the 20 s of the log wait above.
    EXPECT_GE(ms, 4500);
    EXPECT_EQ(5, host->GetSmsError());
    EXPECT_TRUE(Messages(1).empty()) << "no PDU without its prompt";
    const std::vector<std::string> log = host.Log();
    // Finds the first AT+CMGS line; rfind from position 0 tests only the start of a line. The
    // order check then begins there, so an ESC written earlier cannot count. Without a match the
    // index stays -1, and the assertion stops the test before begin() - 1 is formed.
    int command = -1;
    for (size_t i = 0; i < log.size() && command < 0; ++i) {
        if (log[i].rfind("WRITE: AT+CMGS=", 0) == 0) command = static_cast<int>(i);
    }
    ASSERT_GE(command, 0);
    EXPECT_EQ("", MissingInOrder(std::vector<std::string>(log.begin() + command, log.end()),
                                 {"WRITE: <ESC>", "Send Msg +111 [Never prompted] Fail"}));

    // A prompt 2 s late is waited for; the piece then goes.
    ASSERT_TRUE(Sim.SetMode(1, "slow 2000"));
    EXPECT_EQ(1, host->SendSms(0, 2, "+111", "Prompted late"));
    EXPECT_TRUE(host.WaitForLog("Send Msg +111 [Prompted late] Success", 20000));
}

TEST_F(E2eFastMode, ASilentModemHoldsBackOnlyItsOwnPort)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Fast());
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    // Both ports open while their modems still answer, because an opening exchanges commands with
    // the modem; port 0's falls silent only afterwards.
    for (int port = 0; port < 2; ++port) ASSERT_EQ(1, host->OpenSms(port));
    ASSERT_TRUE(Sim.SetMode(1, "silent"));

    EXPECT_EQ(1, host->SendSms(0, 0, "+111", "Held"));
    // SendSms returns 1 once a piece is queued, not sent. Pieces of one port go in order, so the
    // success of number 4 is awaited as the last of the five.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(1, host->SendSms(1, i, "+222", ("Other port " + std::to_string(i)).c_str()));
    const auto start = Clock::now();
    EXPECT_TRUE(host.WaitForLog("Send Msg +222 [Other port 4] Success", 20000));
    std::printf("five pieces on port 1 beside a silent port 0: %lld ms\n", MsSince(start));
    EXPECT_EQ(0, host.Count("Send Msg +111 [Held] ", true)) << "port 0 still waits";
    // The number of such lines does not matter: 3 would become 1 just as 1 does, and only 0 fails.
    EXPECT_EQ(1, host.Count("ThreadEx:AtComm1(", true) > 0 ? 1 : 0) << "port 1 has a worker of its own";
}

// With the test build's 3 s send bound: a close waits behind its port's piece, as always.
TEST_F(E2eFastMode, ACloseOfOnePortIsServedAfterItsPieceAndFreeSmsResEndsFourWaitsAtOnce)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE, Fast());
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    for (int port = 0; port < 4; ++port) ASSERT_EQ(1, host->OpenSms(port));
    // Modem numbers are port numbers plus one. In this mode a modem still records the PDU but
    // gives no result, which the waits for messages below rely on.
    for (int com = 1; com <= 4; ++com) ASSERT_TRUE(Sim.Command("answers " + std::to_string(com) + " silent"));

    // A close of port 0 comes after the piece its worker waits for, and drops the queued one;
    // port 1 goes on meanwhile.
    EXPECT_EQ(1, host->SendSms(0, 0, "+100", "Waiting on 0"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+100", "Queued on 0"));
    // One recorded message proves that the worker has written the first piece and now waits for
    // its result. A close requested earlier could drop both pieces, and the Fail line expected
    // below would never come.
    ASSERT_TRUE(WaitUntil([&] { return Messages(1).size() == 1; }, 20000));
    EXPECT_EQ(1, host->CloseSms(0));
    ASSERT_TRUE(Sim.Command("answers 2"));
    EXPECT_EQ(1, host->SendSms(1, 1, "+101", "Beside the close"));
    EXPECT_TRUE(host.WaitForLog("Send Msg +101 [Beside the close] Success", 5000));
    // Port 1's success is logged while port 0's close is still pending, which shows that the two
    // do not wait for each other.
    EXPECT_EQ(0, host.Count("ClosePort 0 "));
    ASSERT_TRUE(host.WaitForLog("ClosePort 0 ", 10000));
    EXPECT_EQ("", MissingInOrder(host.Log(), {"Send Msg +100 [Waiting on 0] Fail", "ClosePort 0 "}));
    // The dropped piece leaves neither a Success nor a Fail line, hence the search by the line's
    // beginning.
    EXPECT_EQ(0, host.Count("Send Msg +100 [Queued on 0] ", true));
    ASSERT_TRUE(Sim.Command("answers 2 silent"));

    // Four workers, each waiting for a silent modem.
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.Command("answers 1 silent"));
    for (int port = 0; port < 4; ++port) {
        EXPECT_EQ(1, host->SendSms(port, port, "+100", ("Wait " + std::to_string(port)).c_str()));
    }
    // Records of the first half are still there, so only the newest one counts. The space in the
    // prefix matters: "Wait 0" matches, the older "Waiting on 0" does not.
    for (int com = 1; com <= 4; ++com) {
        ASSERT_TRUE(WaitUntil([&] { return !Messages(com).empty() && Messages(com).back().text.rfind("Wait ", 0) == 0; },
                              20000))
            << com;
    }
    const auto start = Clock::now();
    EXPECT_EQ(1, host->FreeSmsRes());
    const long long ms = MsSince(start);
    std::printf("FreeSmsRes while four workers wait: %lld ms\n", ms);
    EXPECT_LT(ms, 3000);
    const std::vector<std::string> log = host.Log();
    // For each port the piece fails first, then a worker thread ends, then the port closes. The
    // order between different ports is left open.
    for (int port = 0; port < 4; ++port) {
        EXPECT_EQ("", MissingInOrder(log, {"Send Msg +100 [Wait " + std::to_string(port) + "] Fail",
                                          "ATComm::ThreadFun End", "ClosePort " + std::to_string(port) + " "}));
    }
    for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("WAIT failed")) << line;
}

}  // namespace
