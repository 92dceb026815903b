// Host threads and the worker on the same ports at the same time: every piece delivered
// exactly once, an opening never sharing a port with a send, and closers never waiting out
// an exchange they are ending. Run under ThreadSanitizer and AddressSanitizer too.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class E2eConcurrency : public SimFixture {};

TEST_F(E2eConcurrency, ManyHostThreadsSendingAtOnceDeliverEveryPieceOnce)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->OpenSms(1));
    Sim.Clear();

    constexpr int Threads = 4;
    constexpr int PerThread = 4;
    std::atomic<int> ready{0};
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < Threads) {
            }
            for (int m = 0; m < PerThread; ++m) {
                const std::string text = "T" + std::to_string(t) + "M" + std::to_string(m);
                accepted.fetch_add(host->SendSms(t % 2, t, "+100", text.c_str()));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Threads * PerThread, accepted.load());

    ASSERT_TRUE(WaitUntil(
        [&] { return host.Count("Send Msg +100 [", true) >= Threads * PerThread; }, 120000));
    std::map<std::string, int> delivered;
    for (int com = 1; com <= 2; ++com) {
        for (const SimRecord& message : Messages(com)) {
            EXPECT_TRUE(message.ok && message.length_ok) << message.raw;
            const int thread = message.text.size() > 1 ? message.text[1] - '0' : -1;
            EXPECT_EQ(com, thread % 2 + 1) << message.text << " reached the wrong port";
            ++delivered[message.text];
        }
    }
    EXPECT_EQ(static_cast<size_t>(Threads * PerThread), delivered.size());
    for (const auto& [text, times] : delivered) EXPECT_EQ(1, times) << text;
    EXPECT_EQ(0, host->GetSmsError());
}

// A second OpenSms on an open port runs its whole exchange again while the worker sends on
// the same port: the two must take turns, or the opening's commands would land inside the
// PDU and each would take the other's answers.
TEST_F(E2eConcurrency, AnOpeningAndASendTakeTurnsOnOnePort)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    Sim.Clear();

    constexpr int MessageCount = 4;
    std::thread opener([&] {
        for (int i = 0; i < 2; ++i) EXPECT_EQ(1, host->OpenSms(0));
    });
    for (int m = 0; m < MessageCount; ++m) {
        const std::string text = "Turn " + std::to_string(m) + " " + AsciiText(30, static_cast<char>('a' + m));
        EXPECT_EQ(1, host->SendSms(0, 0, "+200", text.c_str()));
    }
    opener.join();
    ASSERT_TRUE(WaitUntil([&] { return host.Count("Send Msg +200 [", true) >= MessageCount; }, 120000));
    EXPECT_EQ(MessageCount, host.Count("Send Msg +200 [", true));
    int successes = 0;
    for (const std::string& line : host.Log()) {
        if (line.compare(0, 15, "Send Msg +200 [") == 0 && line.find("] Success") != std::string::npos) ++successes;
    }
    EXPECT_EQ(MessageCount, successes);
    const std::vector<SimRecord> messages = Messages(1);
    ASSERT_EQ(static_cast<size_t>(MessageCount), messages.size());
    for (const SimRecord& message : messages) EXPECT_TRUE(message.ok && message.length_ok) << message.raw;
    EXPECT_EQ(3, host.Count("Open Port 0 Success "));
    EXPECT_EQ(0, host.Count("Test AT Cmd Fail"));
    EXPECT_EQ(0, host->GetSmsError());
}

// FreeSmsRes while a host thread's opening waits on a silent modem, and a close request
// while another opening waits: each ends the exchange within a poll or two instead of
// waiting behind it, and the port is closed after the exchange has let go.
TEST_F(E2eConcurrency, ClosersEndARunningOpeningInsteadOfWaitingBehindIt)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.SetMode(2, "silent"));

    // The worker serves a close request for the port whose opening runs.
    int atWritten = host.Count("WRITE: AT");
    std::thread opening([&] { EXPECT_EQ(1, host->OpenSms(1)); });
    EXPECT_TRUE(host.WaitForLog("WRITE: AT", 10000, atWritten + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto closeAt = Clock::now();
    EXPECT_EQ(1, host->CloseSms(1));
    opening.join();
    const long long afterClose = MsSince(closeAt);
    std::printf("opening ended %lld ms after its close request\n", afterClose);
    EXPECT_LT(afterClose, 3000);
    ASSERT_TRUE(host.WaitForLog("ClosePort 1 ", 5000));
    EXPECT_EQ("", MissingInOrder(host.Log(), {"Test AT Cmd Fail", "ClosePort 1 "}));
    EXPECT_EQ(6, host->GetSmsError());

    // FreeSmsRes on one host thread while another host thread's opening runs.
    atWritten = host.Count("WRITE: AT");
    std::thread second([&] { EXPECT_EQ(1, host->OpenSms(1)); });
    EXPECT_TRUE(host.WaitForLog("WRITE: AT", 10000, atWritten + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto freeAt = Clock::now();
    EXPECT_EQ(1, host->FreeSmsRes());
    const long long freeMs = MsSince(freeAt);
    second.join();
    std::printf("FreeSmsRes beside a running opening: %lld ms\n", freeMs);
    EXPECT_LT(freeMs, 3000);
    EXPECT_EQ("", MissingInOrder(host.Log(), {"ATComm::ThreadFun End", "ClosePort 0 ", "ClosePort 1 "}));
}

}  // namespace
