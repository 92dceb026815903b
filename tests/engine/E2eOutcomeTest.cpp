// Every message's outcome for the host, polled through GetSmsOutcome, with the trace log on
// or off: each kind of outcome, several ports and host threads, a host that never reads,
// and outcomes still readable after FreeSmsRes.
#include <algorithm>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include "EngineMode.h"
#include "SimFixture.h"

namespace {

struct Outcome {
    int32_t Port = -1, Tag = -1, Kind = -1, Sent = -1, Pieces = -1, Cause = -1;
};

bool operator==(const Outcome& a, const Outcome& b)
{
    return a.Port == b.Port && a.Tag == b.Tag && a.Kind == b.Kind && a.Sent == b.Sent && a.Pieces == b.Pieces &&
           a.Cause == b.Cause;
}

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "{port " << o.Port << ", tag " << o.Tag << ", outcome " << o.Kind << ", sent " << o.Sent << "/"
               << o.Pieces << ", cause " << o.Cause << "}";
}

class E2eOutcome : public SimFixture {
protected:
    static bool Take(MorvikHost& host, Outcome& o)
    {
        return host->GetSmsOutcome(&o.Port, &o.Tag, &o.Kind, &o.Sent, &o.Pieces, &o.Cause) == 1;
    }

    // Waits for the next outcome.
    static Outcome Next(MorvikHost& host, int timeoutMs = 30000)
    {
        Outcome o;
        EXPECT_TRUE(WaitUntil([&] { return Take(host, o); }, timeoutMs)) << "no outcome came";
        return o;
    }

    static HostDir::Settings LogOff()
    {
        HostDir::Settings settings;
        settings.ToFile = 0;
        return settings;
    }
};

TEST_F(E2eOutcome, SentAndRefusedMessagesWithTheTraceLogOff)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, LogOff());
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    Outcome none;
    EXPECT_FALSE(Take(host, none));

    EXPECT_EQ(1, host->SendSms(0, 41, "+4917012345", AsciiText(150).c_str()));
    EXPECT_EQ(3, host->GetSmsPending(0));
    EXPECT_EQ((Outcome{0, 41, MORVIK_OUTCOME_SENT, 3, 3, 0}), Next(host));
    EXPECT_EQ(0, host->GetSmsPending(-1));

    ASSERT_TRUE(Sim.Command("answers 1 cms:500 error"));
    EXPECT_EQ(1, host->SendSms(0, 42, "+4917012345", "Refused with a number"));
    EXPECT_EQ(1, host->SendSms(0, 43, "+4917012345", "Refused plainly"));
    EXPECT_EQ((Outcome{0, 42, MORVIK_OUTCOME_REFUSED, 0, 1, 500}), Next(host));
    // This modem refuses without a prompt, after the PDU; fast pacing waits for a prompt
    // that never comes, and never writes the PDU.
    const int32_t plain = EngineMode::FastPacing() ? MORVIK_OUTCOME_NO_ANSWER : MORVIK_OUTCOME_REFUSED;
    EXPECT_EQ((Outcome{0, 43, plain, 0, 1, 0}), Next(host));
    // The first piece that does not go decides; the pieces after it are still sent.
    ASSERT_TRUE(Sim.Command("answers 1 ok cms:38 ok"));
    EXPECT_EQ(1, host->SendSms(0, 44, "+4917012345", AsciiText(150).c_str()));
    EXPECT_EQ((Outcome{0, 44, MORVIK_OUTCOME_REFUSED, 2, 3, 38}), Next(host));
    EXPECT_FALSE(host.Dir().LogExists());
}

TEST_F(E2eOutcome, NoAnswerDroppedAndCutOff)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->OpenSms(1));
    size_t pdus = 0;
    const auto written = [&] {
        ++pdus;
        return WaitUntil([&] { return Messages(1).size() >= pdus; }, 20000);
    };

    ASSERT_TRUE(Sim.Command("answers 1 silent silent silent"));
    EXPECT_EQ(1, host->SendSms(0, 1, "+111", "Unanswered"));
    EXPECT_EQ((Outcome{0, 1, MORVIK_OUTCOME_NO_ANSWER, 0, 1, 0}), Next(host));
    ++pdus;

    // While a silent modem on port 0 holds the worker, a piece for port 1 waits behind a
    // close of port 1: the close drops it.
    EXPECT_EQ(1, host->SendSms(0, 2, "+111", "Holding the worker"));
    ASSERT_TRUE(written());
    EXPECT_EQ(1, host->SendSms(1, 3, "+222", "Closed away"));
    EXPECT_EQ(1, host->CloseSms(1));
    // With a worker per port, port 1's close comes at once, not after port 0's piece.
    std::vector<Outcome> two = {Next(host), Next(host)};
    std::sort(two.begin(), two.end(), [](const Outcome& a, const Outcome& b) { return a.Tag < b.Tag; });
    EXPECT_EQ((Outcome{0, 2, MORVIK_OUTCOME_NO_ANSWER, 0, 1, 0}), two[0]);
    // Port 1's own worker may have taken its piece before the close came: then the close
    // cuts its wait off, or the modem's OK came first and the piece went.
    if (EngineMode::WorkerPerPort() && two[1].Kind == MORVIK_OUTCOME_CUT_OFF) two[1].Kind = MORVIK_OUTCOME_DROPPED;
    if (EngineMode::WorkerPerPort() && two[1].Kind == MORVIK_OUTCOME_SENT) {
        EXPECT_EQ((Outcome{1, 3, MORVIK_OUTCOME_SENT, 1, 1, 0}), two[1]);
    } else {
        EXPECT_EQ((Outcome{1, 3, MORVIK_OUTCOME_DROPPED, 0, 1, 0}), two[1]);
    }

    // The same with the queue cleared.
    EXPECT_EQ(1, host->SendSms(0, 4, "+111", "Holding again"));
    ASSERT_TRUE(written());
    EXPECT_EQ(1, host->SendSms(0, 5, "+111", "Cleared away"));
    EXPECT_EQ(1, host->ClearSmsSendBuf(0));
    EXPECT_EQ((Outcome{0, 5, MORVIK_OUTCOME_DROPPED, 0, 1, 0}), Next(host));
    EXPECT_EQ((Outcome{0, 4, MORVIK_OUTCOME_NO_ANSWER, 0, 1, 0}), Next(host));

    // A message whose second piece is cleared away while its first waits: the first piece,
    // which ends later, decides.
    ASSERT_TRUE(Sim.Command("answers 1 silent"));
    EXPECT_EQ(1, host->SendSms(0, 9, "+111", AsciiText(100).c_str()));
    ASSERT_TRUE(written());
    EXPECT_EQ(1, host->ClearSmsSendBuf(0));
    EXPECT_EQ((Outcome{0, 9, MORVIK_OUTCOME_NO_ANSWER, 0, 2, 0}), Next(host));

    // The shutdown ends the wait of the piece in flight and drops the queued ones; their
    // outcomes are read after it.
    ASSERT_TRUE(Sim.Command("answers 1 silent"));
    EXPECT_EQ(1, host->SendSms(0, 7, "+111", "In flight"));
    EXPECT_EQ(1, host->SendSms(0, 8, "+111", AsciiText(100).c_str()));
    ASSERT_TRUE(written());
    EXPECT_EQ(1, host->FreeSmsRes());
    EXPECT_EQ(0, host->GetSmsPending(-1));
    EXPECT_EQ((Outcome{0, 7, MORVIK_OUTCOME_CUT_OFF, 0, 1, 0}), Next(host, 1000));
    EXPECT_EQ((Outcome{0, 8, MORVIK_OUTCOME_DROPPED, 0, 2, 0}), Next(host, 1000));
    Outcome none;
    EXPECT_FALSE(Take(host, none));
}

TEST_F(E2eOutcome, ManyHostThreadsOnTwoPortsGetEveryOutcomeOnce)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->OpenSms(1));

    constexpr int Threads = 4, PerThread = 3;
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                const std::string text = "thread " + std::to_string(t) + " message " + std::to_string(i);
                EXPECT_EQ(1, host->SendSms(t % 2, t * 100 + i, "+4917012345", text.c_str()));
            }
        });
    }
    // Readers on other threads take what comes; each outcome goes to one of them.
    std::vector<Outcome> seen;
    std::mutex guard;
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            WaitUntil(
                [&] {
                    Outcome o;
                    while (Take(host, o)) {
                        std::lock_guard<std::mutex> hold(guard);
                        seen.push_back(o);
                    }
                    std::lock_guard<std::mutex> hold(guard);
                    return seen.size() >= static_cast<size_t>(Threads * PerThread);
                },
                60000);
        });
    }
    for (std::thread& s : senders) s.join();
    for (std::thread& r : readers) r.join();
    ASSERT_EQ(static_cast<size_t>(Threads * PerThread), seen.size());
    std::set<int32_t> tags;
    for (const Outcome& o : seen) {
        EXPECT_EQ(MORVIK_OUTCOME_SENT, o.Kind) << o;
        EXPECT_EQ((o.Tag / 100) % 2, o.Port) << o;
        tags.insert(o.Tag);
    }
    EXPECT_EQ(static_cast<size_t>(Threads * PerThread), tags.size()) << "every message once";
}

// A host that never reads: the library keeps the newest outcomes and counts the others.
TEST_F(E2eOutcome, AHostThatNeverReadsKeepsTheNewestAndCountsTheRest)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE, LogOff());
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.Command("answers 1 silent"));
    EXPECT_EQ(1, host->SendSms(0, -1, "+111", "Holding the worker"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(1).size() == 1; }, 20000));

    constexpr int Queued = MORVIK_OUTCOMES_KEPT + 100;
    for (int i = 0; i < Queued; ++i) ASSERT_EQ(1, host->SendSms(0, i, "+111", "Never sent"));
    EXPECT_EQ(Queued + 1, host->GetSmsPending(0));
    EXPECT_EQ(1, host->ClearSmsSendBuf(0));
    ASSERT_TRUE(WaitUntil([&] { return host->GetSmsPending(-1) == 0; }, 20000));
    EXPECT_EQ(101, host->GetSmsLostOutcomes()) << "the oldest outcomes beyond the kept ones";

    Outcome o;
    int read = 0;
    int32_t firstTag = -2;
    while (Take(host, o)) {
        if (read++ == 0) firstTag = o.Tag;
    }
    EXPECT_EQ(MORVIK_OUTCOMES_KEPT, read);
    // The holding piece's own outcome came last and pushed out one more.
    EXPECT_EQ(Queued - MORVIK_OUTCOMES_KEPT + 1, firstTag) << "the newest are kept";
    // Unloading with outcomes unread is fine too (the host's destructor does it).
    EXPECT_EQ(1, host->SendSms(0, 1, "+111", "Left unread"));
}

// A close queued while a piece's PDU is being written: the PDU is written whole and the
// close served after the piece. Before: the write gave up half way (the modem received 36
// of 83 octets and stayed in its text entry), and the piece ended CUT_OFF.
TEST_F(E2eOutcome, ACloseDuringAPiecesPduIsServedAfterThePiece)
{
    if (EngineMode::FastPacing()) GTEST_SKIP() << "fast pacing writes a PDU in moments, after the prompt";
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    const std::string text = AsciiText(70);
    // The close must come while the PDU is still being written; on a loaded machine this
    // thread may see the command only after the whole PDU: then the piece is let end and
    // the close tried with the next one.
    int attempts = 0;
    int32_t tag = 9;
    for (;;) {
        ++attempts;
        ++tag;
        EXPECT_EQ(1, host->SendSms(0, tag, "+4917012345", text.c_str()));
        ASSERT_TRUE(host.WaitForLog("WRITE: AT+CMGS=", 20000, attempts, true));
        if (host.Count("WRITE: 0011", true) < attempts) break;
        ASSERT_LT(attempts, 5) << "the PDU was written whole before the close could come";
        ASSERT_EQ((Outcome{0, tag, MORVIK_OUTCOME_SENT, 1, 1, 0}), Next(host));
    }
    EXPECT_EQ(1, host->CloseSms(0));
    EXPECT_EQ((Outcome{0, tag, MORVIK_OUTCOME_SENT, 1, 1, 0}), Next(host));
    ASSERT_TRUE(host.WaitForLog("ClosePort 0 ", 20000));
    const std::vector<SimRecord> messages = Messages(1);
    ASSERT_EQ(static_cast<size_t>(attempts), messages.size());
    EXPECT_TRUE(messages.back().ok);
    EXPECT_EQ(text, messages.back().text);
    EXPECT_EQ("", MissingInOrder(host.Log(), {"Send Msg +4917012345 [" + text + "] Success", "ClosePort 0 "}));
}

// Last: the modem on COM2 stays gone afterwards.
TEST_F(E2eOutcome, ADeviceThatGoesAwayFailsItsMessage)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(1));
    ASSERT_TRUE(Sim.Command("answers 2 mute"));
    EXPECT_EQ(1, host->SendSms(1, 6, "+222", "Gone"));
    ASSERT_TRUE(host.WaitForLog(EngineMode::PieceUnderWay(), 20000, 1, true));
    ASSERT_TRUE(Sim.SetMode(2, "hangup"));
    EXPECT_EQ((Outcome{1, 6, MORVIK_OUTCOME_DEVICE_GONE, 0, 1, 0}), Next(host));
}

}  // namespace
