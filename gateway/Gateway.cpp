/*
 * Runs the gateway's life on the calling thread. Run first brings the schema up to date, waits out
 * a former lease and takes its own; then it builds the port runners, the pumps and the queue watch
 * around one shared context and starts them. From then on this thread renews the lease and settles
 * rows of expired ones, with the wait for a stop signal as its clock. The stop goes in a fixed
 * order: claims end, pieces in flight finish, the library shuts down, the runners are joined, and
 * the lease is given up last.
 */
#include "Gateway.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "GatewayContext.h"
#include "InboxPump.h"
#include "Log.h"
#include "OutcomePump.h"
#include "PortRunner.h"
#include "QueueWatch.h"
#include "SqlStorage.h"

namespace {

std::string HostName()
{
    // Zeroed and filled to one byte less than its size, so a truncated name still ends in a null.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH counts as gone:
// EPERM means it lives under another user. A pid of 0 or less would address process groups, so
// kill is never asked about one.
bool ProcessGone(int64_t pid) { return pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH); }

} // namespace

// Storage, library and settings are kept by reference and must outlive the gateway; the signal set
// is copied.
Gateway::Gateway(Storage& storage, MorvikLibrary& api, const GatewaySettings& settings, sigset_t stopSignals)
    : Db(storage), Api(api), Settings(settings), StopSignals(stopSignals)
{
    Self.Name = settings.Name;
    Self.Host = HostName();
    Self.Pid = getpid();
}

// Doubles as the pause of every retry loop here, so a stop signal cuts any of those waits short.
// sigtimedwait consumes the signal, hence StopSeen: later calls return true at once without
// waiting.
bool Gateway::StopAsked(int waitMs)
{
    if (StopSeen) return true;
    // Split into seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
    timespec wait{waitMs / 1000, static_cast<long>(waitMs % 1000) * 1000000L};
    const int signal = sigtimedwait(&StopSignals, nullptr, &wait);
    if (signal > 0) {
        LogLine(std::string("stopping (") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + ")");
        StopSeen = true;
    }
    return StopSeen;
}

// Another run of this name may still hold its lease: one of this host whose process is gone
// (killed, crashed) is taken over at once; any other is waited for until its lease ends.
bool Gateway::WaitForOldLease()
{
    bool told = false;
    for (;;) {
        std::optional<GatewayLease> lease;
        try {
            lease = Db.Lease(Self.Name);
        } catch (const StorageError& error) {
            LogLine(std::string("database: ") + error.what());
            if (StopAsked(static_cast<int>(Settings.ReconnectMs))) return false;
            continue;
        }
        // kill can only ask about processes of this machine, so the host is compared before the
        // pid is looked up.
        if (!lease || lease->Stopped || lease->MsLeft <= 0 || lease->Pid == Self.Pid ||
            (lease->Host == Self.Host && ProcessGone(lease->Pid)))
            return true;
        if (!told)
            LogLine("a gateway named " + Self.Name + " runs on " + lease->Host + " (pid " + std::to_string(lease->Pid) +
                    "): waiting for its lease to end");
        told = true;
        if (StopAsked(500)) return false;
    }
}

// False only when a stop was asked for; a StorageError is retried after ReconnectMs for as long as
// it takes. The schema comes first because the lease is read from it.
bool Gateway::Prepare()
{
    for (;;) {
        try {
            Db.Migrate();
            break;
        } catch (const StorageError& error) {
            LogLine(std::string("database: ") + error.what());
            if (StopAsked(static_cast<int>(Settings.ReconnectMs))) return false;
        }
    }
    if (!WaitForOldLease()) return false;
    for (;;) {
        try {
            // The lease is taken before the former run's rows are settled. If Settle throws, the
            // next round repeats both calls.
            Db.Renew(Self, Settings.LeaseMs, true);
            const auto settled = Db.Settle(Self.Name, true, Settings.ResendUnknown);
            if (settled.first > 0 || settled.second > 0)
                LogLine("settled what a former run left: " + std::to_string(settled.first) + " rows back in the queue, " +
                        std::to_string(settled.second) + (Settings.ResendUnknown ? " sent again" : " unknown"));
            return true;
        } catch (const StorageError& error) {
            LogLine(std::string("database: ") + error.what());
            if (StopAsked(static_cast<int>(Settings.ReconnectMs))) return false;
        }
    }
}

int Gateway::Run()
{
    std::string ports;
    for (int port : Settings.Ports) ports += (ports.empty() ? "" : ",") + std::to_string(port);
    LogLine("gateway " + Self.Name + " (pid " + std::to_string(Self.Pid) + ") on ports " + ports + ", library " +
            Api.File() + (Settings.FastEngine ? ", fast pacing with a worker per port"
                                               : ", the library's classic pacing ([Engine] Pacing=0 and "
                                                 "WorkerPerPort=1 in Morvik.ini make a pool fast)"));
    if (!Prepare()) {
        LogLine("stopped before it started");
        return 0;
    }
    GatewayContext context(Db, Api, Settings, Self.Name);
    // Owns the runners; byPort and all only borrow them. The unique_ptrs keep each address stable
    // while the vector grows, and being declared before the pump and the watch, the runners are
    // destroyed after them.
    std::vector<std::unique_ptr<PortRunner>> runners;
    std::map<int, PortRunner*> byPort;
    std::vector<PortRunner*> all;
    for (int port : Settings.Ports) {
        runners.push_back(std::make_unique<PortRunner>(context, port));
        byPort[port] = runners.back().get();
        all.push_back(runners.back().get());
    }
    OutcomePump pump(context, byPort);
    QueueWatch watch(context, all, OpenRowListener(Settings.Database));
    // Its own connection: a write of what came in that waits for the database holds back
    // neither a claim nor an outcome.
    std::unique_ptr<Storage> inboxDb = OpenStorage(Settings.Database, Settings.StatementMs);
    InboxPump inbox(context, *inboxDb);
    // Both callbacks are set before any thread starts, as nothing guards them afterwards. They
    // capture locals of Run by reference, which holds because the threads are ended before Run
    // returns.
    context.Handed = [&pump] { pump.Nudge(); };
    context.WakeAll = [&all] {
        for (PortRunner* runner : all) runner->Wake();
    };
    pump.Start();
    for (PortRunner* runner : all) runner->Start();
    watch.Start();
    inbox.Start();

    using Clock = std::chrono::steady_clock;
    // A third of the lease: 30000 ms is renewed about every 10 s, so one failed renewal does not
    // yet cost the lease.
    auto nextRenew = Clock::now() + std::chrono::milliseconds(Settings.LeaseMs / 3);
    bool renewFailed = false;
    while (!StopAsked(250)) {
        if (Clock::now() < nextRenew) continue;
        // Set before the database is tried, so a failure also waits a full third instead of coming
        // back every 250 ms.
        nextRenew = Clock::now() + std::chrono::milliseconds(Settings.LeaseMs / 3);
        // Tells the catch below which of the two calls threw.
        const char* step = "lease not renewed: ";
        try {
            Db.Renew(Self, Settings.LeaseMs, false);
            step = "rows of expired leases not settled: ";
            const auto settled = Db.Settle(Self.Name, false, Settings.ResendUnknown);
            if (settled.first > 0 || settled.second > 0) {
                LogLine("settled the rows of gateways whose lease ran out: " + std::to_string(settled.first) +
                        " back in the queue, " + std::to_string(settled.second) +
                        (Settings.ResendUnknown ? " sent again" : " unknown"));
                for (PortRunner* runner : all) runner->Wake();
            }
            renewFailed = false;
        } catch (const StorageError& error) {
            // Logged once per run of failures; only a round in which both calls succeed arms it
            // again.
            if (!renewFailed) LogLine(std::string(step) + error.what());
            renewFailed = true;
        }
    }

    // Claim nothing more; let what the library has end within the bound; then shut the
    // library down, which ends the rest (dropped, or cut off while the modem had it).
    context.Stopping = true;
    // Woken after the flag is set, so that a sleeping runner sees it now.
    for (PortRunner* runner : all) runner->Wake();
    watch.Stop();
    // What the library received and was not taken stays on the modem for the next start.
    inbox.Stop();
    const auto bound = Clock::now() + std::chrono::milliseconds(Settings.StopMs);
    // The pump keeps running through both waits below, since it is what carries outcomes from the
    // library to the runners.
    auto idle = [&] {
        for (PortRunner* runner : all)
            if (!runner->Idle()) return false;
        return true;
    };
    while (!idle() && Clock::now() < bound) usleep(20000);
    if (!idle()) LogLine("the stop's bound is over: ending the pieces still in flight");
    Api.FreeSmsRes();
    // The library's shutdown hands over its last outcomes at once; the writes of those get
    // as long again before the gateway gives up on the database.
    const auto writeBound = Clock::now() + std::chrono::milliseconds(Settings.StopMs);
    while (!idle() && Clock::now() < writeBound) usleep(20000);
    // Set before the wake and the joins, so that a runner still retrying a write learns to give up
    // and Join can return.
    context.Ending = true;
    for (PortRunner* runner : all) runner->Wake();
    for (PortRunner* runner : all) runner->Join();
    // Stopped after the joins: its last look at the library may still deliver to a runner, and
    // those objects are still alive.
    pump.Stop();
    try {
        Db.Stopped(Self.Name);
    } catch (const StorageError& error) {
        LogLine(std::string("database: ") + error.what() + " (the lease ends on its own)");
    }
    LogLine("stopped");
    return 0;
}
