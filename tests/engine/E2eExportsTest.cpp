// The exports as a host meets them before any modem is involved: what starts the engine,
// the argument checks in their order, the error codes they leave, the shutdown for good,
// the lookup by ordinal, and two first calls racing to start the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "HostPlatform.h"
#include "MorvikHost.h"

namespace {

// Without a simulator every COM number maps to a missing path: nothing here can reach a
// real serial device.
const HostDir::Settings Isolated;

TEST(E2eExports, LoadsAndFindsEveryFunctionByName)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Isolated);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
}

TEST(E2eExports, OrdinalsOneToFifteenAreTheNamedFunctions)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Isolated);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    if (!HostPlatform::HasOrdinals()) GTEST_SKIP() << "ordinals exist on Windows only";
    for (int ordinal = 1; ordinal <= MorvikExportCount; ++ordinal) {
        const char* name = MorvikExportNames[ordinal - 1];
        EXPECT_NE(nullptr, host.Module().ByOrdinal(ordinal)) << ordinal;
        EXPECT_EQ(host.Module().ByName(name), host.Module().ByOrdinal(ordinal)) << ordinal << " " << name;
    }
    EXPECT_EQ(nullptr, host.Module().ByOrdinal(MorvikExportCount + 1));
}

// Every refusal below comes before the engine start, so the log (switched on in the
// settings) is not even created: the engine did not start and no port was touched.
TEST(E2eExports, ArgumentChecksRefuseWithoutStartingTheEngine)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Isolated);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    const MorvikApi& api = host.Api();

    EXPECT_EQ(0, api.GetSmsError());
    EXPECT_EQ(1, api.CloseSms(0));
    EXPECT_EQ(1, api.SetSmsReadProc(&host, nullptr));
    EXPECT_EQ(-2, api.GetSmsStatus(40));
    EXPECT_EQ(-2, api.GetSmsStatus(-1));

    EXPECT_EQ(0, api.OpenSms(32));
    EXPECT_EQ(3, api.GetSmsError());
    EXPECT_EQ(0, api.OpenSms(-1));
    EXPECT_EQ(3, api.GetSmsError());

    struct Refusal {
        const char* what;
        int32_t result;
    };
    const Refusal refusals[] = {
        {"SendSms port 32", api.SendSms(32, 0, "123", "Hi")},
        {"SendSms port -1", api.SendSms(-1, 0, "123", "Hi")},
        {"SendSms comma", api.SendSms(0, 0, "123,456", "Hi")},
        {"SendSms empty phone", api.SendSms(0, 0, "", "Hi")},
        {"SendSms empty text", api.SendSms(0, 0, "123", "")},
        {"SendSms null phone", api.SendSms(0, 0, nullptr, "Hi")},
        {"SendSms null text", api.SendSms(0, 0, "123", nullptr)},
        {"SendSms CR LF in phone", api.SendSms(0, 0, "123\r\nAT+CMGD=1,4", "Hi")},
        {"SendSms Ctrl-Z in phone", api.SendSms(0, 0, "123\x1a", "Hi")},
        {"CloseSms 32", api.CloseSms(32)},
        {"CloseSms -1", api.CloseSms(-1)},
        {"SetSmsDevType 32", api.SetSmsDevType(32, 1)},
        {"ClearSmsSendBuf 32", api.ClearSmsSendBuf(32)},
        {"ClearSmsRecvBuf 32", api.ClearSmsRecvBuf(32)},
    };
    for (const Refusal& refusal : refusals) EXPECT_EQ(0, refusal.result) << refusal.what;
    EXPECT_EQ(3, api.GetSmsError()) << "refusals leave the code as it was";
    EXPECT_FALSE(host.Dir().LogExists()) << "nothing so far starts the engine";

    EXPECT_EQ(-2, api.GetSmsStatus(5));
    EXPECT_TRUE(host.WaitForLog("ATComm::ThreadFun Start", 5000)) << "GetSmsStatus(5) starts the engine";

    EXPECT_EQ(1, api.CancelSmsSend(99)) << "its port number is never tested";
    EXPECT_EQ(1, api.SetSmsDevType(0, 7));
    EXPECT_EQ(1, api.ClearSmsRecvBuf(0));
    EXPECT_EQ(1, api.ClearSmsSendBuf(3));
    EXPECT_EQ(1, api.SetSmsNationalMode(5));
    EXPECT_EQ(3, api.GetSmsError());

    EXPECT_EQ(1, api.FreeSmsRes());
    EXPECT_EQ(1, host.Count("ATComm::ThreadFun End"));
    EXPECT_EQ(1, api.FreeSmsRes());
    // Shut down after running: sends are refused, the rest goes on since the engine started.
    EXPECT_EQ(0, api.SendSms(0, 0, "123", "Hi"));
    EXPECT_EQ(-2, api.GetSmsStatus(0));
    EXPECT_EQ(1, api.CancelSmsSend(0));
    EXPECT_EQ(3, api.GetSmsError());
}

TEST(E2eExports, FreeSmsResFirstShutsTheEngineForGood)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Isolated);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    const MorvikApi& api = host.Api();

    EXPECT_EQ(1, api.FreeSmsRes());
    EXPECT_EQ(1, api.FreeSmsRes());
    EXPECT_EQ(0, api.GetSmsError());
    EXPECT_EQ(0, api.OpenSms(0));
    EXPECT_EQ(1, api.GetSmsError());
    EXPECT_EQ(-2, api.GetSmsStatus(0));
    EXPECT_EQ(0, api.CancelSmsSend(0));
    EXPECT_EQ(0, api.SetSmsNationalMode(0));
    EXPECT_EQ(0, api.ClearSmsSendBuf(0));
    EXPECT_EQ(0, api.SendSms(0, 0, "123", "Hi"));
    EXPECT_EQ(1, api.CloseSms(0)) << "close requests still queue";
    EXPECT_EQ(1, api.GetSmsError());
    EXPECT_FALSE(host.Dir().LogExists()) << "no start attempt gets as far as the log";
}

// Many host threads make their first call at the same moment, on fresh loads: one worker,
// one log opening, one start.
TEST(E2eExports, FirstCallsRacingStartOneWorker)
{
    constexpr int Loads = 4;
    constexpr int Threads = 8;
    for (int load = 0; load < Loads; ++load) {
        MorvikHost host(MORVIK_LIBRARY_FILE, Isolated);
        ASSERT_TRUE(host.Loaded()) << host.LoadError();
        const MorvikApi& api = host.Api();
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        std::atomic<int> results{0};
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < Threads) {
                }
                results.fetch_add(t % 2 == 0 ? api.GetSmsStatus(t) : api.CancelSmsSend(t));
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(Threads / 2 * -2 + Threads / 2, results.load());
        ASSERT_TRUE(host.WaitForLog("ATComm::ThreadFun Start", 5000));
        EXPECT_EQ(1, api.FreeSmsRes());
        EXPECT_EQ(1, host.Count("ATComm::ThreadFun Start"));
        EXPECT_EQ(1, host.Count("ATComm::ThreadFun End"));
        int begins = 0;
        for (const std::string& line : host.Log()) {
            if (line.find(") BEGIN at ThreadProc") != std::string::npos) ++begins;
        }
        EXPECT_EQ(1, begins);
        EXPECT_EQ(0, api.GetSmsError());
    }
}

}  // namespace
