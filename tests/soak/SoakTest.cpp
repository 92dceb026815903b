// The soak: the real shared library (its test build, whose send bound is 3 s), several host
// threads on every simulated modem, each piece a text of its own, and faults of every class
// every few seconds; then every modem normal, and a last stretch in which every message
// must go. At the end, from the host's record, the trace log and the modem's record: every
// accepted piece ended once, as sent or failed; none was delivered twice; every "Success"
// has the modem's OK to that very PDU and every "Fail" a PDU the modem refused, did not
// answer in time or never got. FreeSmsRes with a piece in flight ends at once. The
// figures, printed: what was sent and how it ended, the faults per class, and what the
// process held before and after.
//
// MORVIK_SOAK_SECONDS sets the phase with faults (scripts/soak.sh runs it for an hour),
// MORVIK_SOAK_SEED the seed of every choice, MORVIK_SOAK_KEEP a directory that keeps the
// run's files.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "FaultInjector.h"
#include "LogFollower.h"
#include "ProcessUsage.h"
#include "SimFixture.h"
#include "SoakAudit.h"
#include "SoakHost.h"
#include "SoakSettings.h"
#include "SoakText.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int BoundMs = 3000;  // the send bound of the library's test build
// An OK that left the modem this soon after its PDU came well within the bound.
constexpr int InTimeMs = BoundMs - 1000;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class E2eSoak : public SimFixture {
protected:
    // With MORVIK_SOAK_KEEP=<directory>: the run's files are copied there to be looked at.
    // The simulator's record goes there too, as record.jsonl.
    void KeepFiles(const HostDir& dir)
    {
        const char* keep = std::getenv("MORVIK_SOAK_KEEP");
        if (!keep || !*keep) return;
        std::error_code error;
        std::filesystem::create_directories(keep, error);
        for (const char* name : {"accepted.txt", "outcomes.txt", "trace-copy.txt", "MorvikOut.txt"})
            std::filesystem::copy_file(dir.FilePath(name), std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing, error);
        std::ofstream record(std::filesystem::path(keep) / "record.jsonl", std::ios::binary);
        for (const SimRecord& r : Sim.Records()) record << r.raw << "\n";
    }

    // True once the modem on com has recorded a PDU with this text.
    bool ModemGot(int com, const std::string& text)
    {
        for (const SimRecord& r : Messages(com)) {
            if (r.text == text) return true;
        }
        return false;
    }
};

TEST_F(E2eSoak, FaultsOfEveryClassLoseDoubleAndMisCreditNothing)
{
    const SoakSettings settings = SoakSettings::FromEnvironment();
    ASSERT_GE(settings.Ports, 2) << "the soak wants two modems or more";
    ASSERT_FALSE(SimClient::LinksDir().empty()) << "the soak wants the simulator's links (a replug keeps the path)";
    std::printf("[soak] seed=%" PRIu32 " fault_seconds=%d final_seconds=%d ports=%d senders=%d readers=%d "
                "bound_ms=%d in_time_ms=%d\n",
                settings.Seed, settings.FaultSeconds, settings.FinalSeconds, settings.Ports, settings.Senders,
                settings.Readers, BoundMs, InTimeMs);
    std::fflush(stdout);

    HostDir::Settings hostSettings;
    hostSettings.DevicesDir = SimClient::LinksDir();
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE, hostSettings);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    // Loaded, nothing called yet: the library holds nothing.
    const ProcessUsage before = ProcessUsage::Now();
    for (int port = 0; port < settings.Ports; ++port) ASSERT_EQ(1, host->OpenSms(port));
    ASSERT_EQ(0, host->GetSmsError());

    LogFollower trace(host.Dir().LogPath(), host.Dir().FilePath("trace-copy.txt"));
    trace.Start(100);
    SoakHost soak(host.Api(), settings, host.Dir().FilePath("accepted.txt"), host.Dir().FilePath("outcomes.txt"));
    FaultInjector faults(Sim, host.Api(), soak, settings.Ports, settings.Seed, BoundMs);
    soak.Start();
    faults.Start();
    const auto start = Clock::now();
    for (int second = 1; second <= settings.FaultSeconds; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (second % 30 == 0) {
            std::printf("[soak] %d s: accepted=%" PRId64 " ended=%" PRId64 " refused=%" PRId64 "\n", second,
                        soak.Accepted(), soak.Ended(), soak.Refused());
            std::fflush(stdout);
        }
    }
    faults.Stop();

    // The faults stop: every modem back and normal, every port opened anew; from here on
    // every message must go.
    soak.Pause();
    EXPECT_TRUE(faults.RestoreAll());
    for (int port = 0; port < settings.Ports; ++port) {
        EXPECT_EQ(1, host->CloseSms(port));
        EXPECT_EQ(1, host->OpenSms(port)) << "port " << port;
    }
    const int32_t finalFirst = soak.NextId();
    soak.Resume();
    std::this_thread::sleep_for(std::chrono::seconds(settings.FinalSeconds));
    soak.StopSending();
    const int32_t finalEnd = soak.NextId();
    EXPECT_TRUE(WaitUntil([&] { return host->GetSmsPending(-1) == 0; }, 120000)) << "the queue did not drain";

    // FreeSmsRes while a piece waits for an answer that does not come, with more queued.
    ASSERT_TRUE(Sim.Command("answers 1 silent"));
    const int32_t inFlight = soak.NextId();
    EXPECT_TRUE(soak.SendOne(0, 1));
    for (int port = 0; port < settings.Ports; ++port) EXPECT_TRUE(soak.SendOne(port, 2));
    EXPECT_TRUE(WaitUntil([&] { return ModemGot(1, SoakText::Piece(inFlight, 0, 1)); }, 20000));
    const auto freeAt = Clock::now();
    EXPECT_EQ(1, host->FreeSmsRes());
    const long long freeMs = MsSince(freeAt);
    EXPECT_TRUE(WaitUntil([&] { return soak.Ended() >= soak.Accepted(); }, 20000)) << "outcomes missing";
    soak.StopReading();
    trace.Stop();
    const long long runMs = MsSince(start);
    const ProcessUsage after = ProcessUsage::Now();
    const int32_t lostOutcomes = host->GetSmsLostOutcomes();
    host.Unload();
    const ProcessUsage unloaded = ProcessUsage::Now();
    KeepFiles(host.Dir());

    SoakAudit audit(InTimeMs, finalFirst, finalEnd);
    audit.ReadAccepted(host.Dir().FilePath("accepted.txt"));
    audit.ReadOutcomes(host.Dir().FilePath("outcomes.txt"));
    audit.ReadTrace(ReadLogLines(host.Dir().FilePath("trace-copy.txt")));
    audit.ReadRecord(Records());
    const SoakFigures f = audit.Run();

    std::string classes;
    for (const auto& [name, count] : faults.Counts()) classes += " " + name + "=" + std::to_string(count);
    std::printf("[soak] faults:%s\n", classes.c_str());
    std::printf("[soak] host: refused_sends=%" PRId64 " reopens=%" PRId64 " lost_outcomes=%d log_wraps=%d "
                "run_s=%lld\n",
                soak.Refused(), soak.Reopens(), lostOutcomes, trace.Rounds(), runMs / 1000);
    std::printf("[soak] pieces=%" PRId64 " (messages=%" PRId64 ") sent=%" PRId64 " failed=%" PRId64 " lost=%" PRId64
                " doubled=%" PRId64 " mis-credited=%" PRId64 " misrouted=%" PRId64 " unexpected=%" PRId64
                " outcome-mismatches=%" PRId64 "\n",
                f.Pieces, f.Messages, f.Sent, f.Failed, f.Lost, f.Doubled, f.MisCredited, f.Misrouted, f.Unexpected,
                f.OutcomeMismatches);
    std::printf("[soak] failed although the modem said OK, rightly: late=%" PRId64 " unprompted=%" PRId64
                " hung-up=%" PRId64 " stalled=%" PRId64 " cut-off=%" PRId64 "; successes unverifiable=%" PRId64 "\n",
                f.FailedOkLate, f.FailedOkUnprompted, f.FailedOkHungUp, f.FailedOkStalled, f.FailedOkCutOff,
                f.Unverifiable);
    std::printf("[soak] after the faults: messages=%" PRId64 " sent=%" PRId64 "; FreeSmsRes with a piece in flight: "
                "%lld ms\n",
                f.FinalMessages, f.FinalSent, freeMs);
    std::printf("[soak] process: rss_kb before=%" PRId64 " after=%" PRId64 " unloaded=%" PRId64
                "; descriptors before=%d after=%d unloaded=%d\n",
                before.ResidentKb, after.ResidentKb, unloaded.ResidentKb, before.Descriptors, after.Descriptors,
                unloaded.Descriptors);
    {
        // By kind, where the platform tells them: what the unload left that was not there before.
        std::string kept;
        for (const auto& [kind, count] : unloaded.Kinds) {
            const auto was = before.Kinds.find(kind);
            const int32_t more = count - (was == before.Kinds.end() ? 0 : was->second);
            if (more != 0) kept += " " + kind + (more > 0 ? "=+" : "=") + std::to_string(more);
        }
        for (const auto& [kind, count] : before.Kinds) {
            if (unloaded.Kinds.count(kind) == 0) kept += " " + kind + "=-" + std::to_string(count);
        }
        if (!before.Kinds.empty()) std::printf("[soak] handles after the unload, by kind:%s\n", kept.empty() ? " as before" : kept.c_str());
    }
    for (const std::string& problem : f.Problems) std::printf("[soak] problem: %s\n", problem.c_str());
    std::fflush(stdout);

    EXPECT_EQ(0, f.Lost);
    EXPECT_EQ(0, f.Doubled);
    EXPECT_EQ(0, f.MisCredited);
    EXPECT_EQ(0, f.Misrouted);
    EXPECT_EQ(0, f.Unexpected);
    EXPECT_EQ(0, f.OutcomeMismatches);
    EXPECT_EQ(f.Pieces, f.Sent + f.Failed + f.Lost) << "every piece counted once";
    EXPECT_GT(f.FinalMessages, 0);
    EXPECT_EQ(f.FinalMessages, f.FinalSent) << "the engine sends again after the faults";
    EXPECT_LT(freeMs, 5000);
    EXPECT_EQ(0, lostOutcomes);
    EXPECT_EQ(0, faults.Refusals());
    if (ProcessUsage::DescriptorsAreExact()) {
        EXPECT_LE(after.Descriptors, before.Descriptors + 1) << "more than the trace log left open after FreeSmsRes";
        EXPECT_EQ(before.Descriptors, unloaded.Descriptors) << "descriptors left open after the unload";
    }
}

}  // namespace
