// Out of memory inside the exports, on the calling host thread: every function answers
// with a refusal instead of letting an exception into the host, an opening that cannot
// create its port is refused with code 4, and a message is queued whole or not at all.
#include <cstdio>
#include <thread>

#include "FailingAllocator.h"
#include "HostPlatform.h"
#include "SimFixture.h"

namespace {

class E2eOutOfMemory : public SimFixture {
protected:
    void SetUp() override
    {
        if (!HostPlatform::LibrarySharesHostAllocator()) {
            GTEST_SKIP() << "the library carries its own allocator, which a host cannot replace";
        }
        SimFixture::SetUp();
    }
};

TEST_F(E2eOutOfMemory, ExportsRefuseAndQueueAMessageWholeOrNotAtAll)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    const MorvikApi& api = host.Api();
    ASSERT_EQ(-2, api.GetSmsStatus(0));

    FailingAllocator::FailFrom(1);
    const int32_t opened = api.OpenSms(0);
    FailingAllocator::Stop();
    EXPECT_EQ(0, opened);
    EXPECT_EQ(4, api.GetSmsError()) << "the port cannot be created: as a port that does not open";
    EXPECT_EQ(0, host.Count("InitPort COM1 ", true));

    ASSERT_EQ(1, api.OpenSms(0));
    Sim.Clear();

    // Every function, with no memory at all: results only, no exception.
    FailingAllocator::FailFrom(1);
    const int32_t results[] = {
        api.OpenSms(0),          api.CloseSms(5),          api.GetSmsError(),     api.GetSmsStatus(0),
        api.SendSms(0, 0, "+1", "x"), api.SetSmsReadProc(nullptr, nullptr), api.SetSmsDevType(0, 0),
        api.ClearSmsSendBuf(0),  api.ClearSmsRecvBuf(0),   api.CancelSmsSend(0),  api.SetSmsNationalMode(1),
    };
    FailingAllocator::Stop();
    EXPECT_EQ(0, results[4]) << "SendSms without memory";

    // The allocation that fails moves on by one each time, until SendSms gets all it needs.
    const std::string text = AsciiText(75, 'm');
    int32_t queued = 0;
    int attempts = 0;
    for (int n = 1; n < 500 && queued == 0; ++n, ++attempts) {
        FailingAllocator::FailFrom(n);
        queued = api.SendSms(0, 0, "+123", text.c_str());
        FailingAllocator::Stop();
    }
    ASSERT_EQ(1, queued);
    std::printf("SendSms of two pieces was refused %d times before it had all its memory\n", attempts - 1);
    EXPECT_GT(attempts, 2);
    ASSERT_TRUE(WaitForMessages(1, 2, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<SimRecord> messages = Messages(1);
    ASSERT_EQ(2u, messages.size()) << "only the one accepted message arrived";
    EXPECT_EQ(text.substr(0, 70), messages[0].text);
    EXPECT_EQ(text.substr(70), messages[1].text);
    EXPECT_EQ(4, api.GetSmsError()) << "refusals for memory set no code";
}

}  // namespace
