/*
 * Runs one port on its own thread: opens it, claims a batch of rows and takes each through check,
 * hand-over, library call, outcome and write-back. SendRow sets AwaitedTag before the library
 * call, the pump's thread fills Arrived through Deliver, and AwaitOutcome picks it up. Lock and
 * Changed join the two sides, and Wake uses the same pair to cut pauses short. A port that fails
 * or is not registered goes through Rest, which gives the batch back and makes Run open the port
 * again once the rest is over.
 */
#include "PortRunner.h"

#include "CauseTable.h"
#include "Log.h"
#include "RowJudge.h"

namespace {

std::string PortName(int port) { return "port " + std::to_string(port); }

// The tag that names a row in the library: its id (ids beyond 31 bits wrap, which is
// harmless, as a port has one row in the library at a time).
int32_t TagOf(int64_t id) { return static_cast<int32_t>(id & 0x7fffffff); }

// A silent modem holds OpenSms for its two tries of "AT" (about 10 s).
constexpr std::chrono::seconds SilentOpening{8};

// An idle port looks at the queue this often by itself (for rows whose not_before or retry
// pause has passed, and rows given back); new rows wake it at once.
constexpr std::chrono::seconds Rescan{5};

// The library ends every message within its bounds; this one only keeps a broken library
// from holding the port's thread for ever.
constexpr std::chrono::minutes OutcomeBound{5};

} // namespace

PortRunner::PortRunner(GatewayContext& context, int port) : Context(context), Number(port) {}

// Destroying a std::thread that is still joinable ends the program, so the destructor waits for
// Run, which leaves its loop only once Context.Stopping is set.
PortRunner::~PortRunner() { Join(); }

void PortRunner::Start() { Thread = std::thread([this] { Run(); }); }

void PortRunner::Join()
{
    if (Thread.joinable()) Thread.join();
}

void PortRunner::Wake()
{
    std::lock_guard<std::mutex> guard(Lock);
    // The flag outlives the notification: a wake that comes while the runner is sending makes its
    // next Pause return at once instead of being lost.
    Woken = true;
    Changed.notify_all();
}

void PortRunner::Deliver(const LibraryOutcome& outcome)
{
    std::lock_guard<std::mutex> guard(Lock);
    // Taken only for the awaited tag and only once. A second outcome for the same tag, or one that
    // comes after AwaitOutcome gave up and set AwaitedTag to 0, is logged and dropped.
    if (outcome.Tag != AwaitedTag || Arrived) {
        LogLine(PortName(Number) + ": an outcome for tag " + std::to_string(outcome.Tag) + " that no row waits for");
        return;
    }
    Arrived = outcome;
    Changed.notify_all();
}

void PortRunner::Pause(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait_for(guard, time, [this] { return Woken || Context.Stopping.load(); });
    Woken = false;
}

void PortRunner::StorageTrouble(const StorageError& error)
{
    Context.Health.Failed(error.what(), Context.Settings.ReconnectMs);
    Pause(std::chrono::milliseconds(Context.Settings.ReconnectMs));
}

void PortRunner::Rest(const std::string& why)
{
    // Run pauses until this time and, as Open is false, goes through OpenPort before it claims
    // again. The streak starts afresh, so a rested port needs three new temporary refusals to rest
    // for that reason again.
    RestUntil = Clock::now() + std::chrono::milliseconds(Context.Settings.RestMs);
    Open = false;
    TemporaryInARow = 0;
    LogLine(PortName(Number) + ": rests " + std::to_string(Context.Settings.RestMs / 1000) + " s: " + why);
    PortReport report;
    report.Port = Number;
    report.Working = false;
    report.RestMs = Context.Settings.RestMs;
    report.Why = why;
    try {
        Context.Db.SetPort(Context.Name, report);
    } catch (const StorageError&) {
        // The port's state is a convenience for `status`; the rows are what must be written.
    }
    ReleaseBatch();
}

bool PortRunner::OpenPort()
{
    const auto start = Clock::now();
    if (Context.Api.OpenSms(Number) == 0) {
        Rest("does not open (code " + std::to_string(Context.Api.GetSmsError()) + ")");
        return false;
    }
    // A successful return alone does not prove a live modem: an opening that took 8 s or more and
    // left code 6 counts as silent. With that code, one of 10 s rests the port and one of 2 s goes
    // on.
    if (Clock::now() - start >= SilentOpening && Context.Api.GetSmsError() == 6) {
        Rest("the modem does not answer AT");
        return false;
    }
    Open = true;
    LogLine(PortName(Number) + ": open");
    PortReport report;
    report.Port = Number;
    try {
        Context.Db.SetPort(Context.Name, report);
    } catch (const StorageError&) {
    }
    // Due now, so that AskState asks at once whatever time an earlier opening left. AskState may
    // rest the port, which is why Open is returned and not simply true.
    NextStateQuery = Clock::now();
    AskState();
    return Open;
}

void PortRunner::AskState()
{
    // Where the library lacks this call the state is not asked, and the port is used as it was
    // opened.
    if (Context.Api.GetSmsPortState == nullptr || Clock::now() < NextStateQuery) return;
    NextStateQuery = Clock::now() + std::chrono::milliseconds(Context.Settings.PortStateMs);
    int32_t registered = 0, signal = 99;
    char network[64] = {};
    if (Context.Api.GetSmsPortState(Number, &registered, &signal, network, sizeof network) == 0) {
        Rest("the modem did not tell its state");
        return;
    }
    PortReport report;
    report.Port = Number;
    report.Registered = registered;
    report.Signal = signal;
    report.Network = std::string(network);
    const bool registeredOk = registered == 1 || registered == 5;
    report.Working = registeredOk;
    try {
        Context.Db.SetPort(Context.Name, report);
    } catch (const StorageError&) {
    }
    if (!registeredOk) Rest("not registered with a network (state " + std::to_string(registered) + ")");
}

void PortRunner::ReleaseBatch()
{
    while (!Batch.empty()) {
        try {
            Context.Db.Release(Context.Name, Batch.front().Id);
        } catch (const StorageError&) {
            // Left claimed: the next start of this gateway, or another one after its lease,
            // puts it back in the queue.
        }
        // Popped even when Release failed, so that the loop ends while the database is away.
        Batch.pop_front();
        if (Context.WakeAll) Context.WakeAll();
    }
}

void PortRunner::Run()
{
    while (!Context.Stopping) {
        const auto now = Clock::now();
        if (now < RestUntil) {
            // A wake may end this pause early; the loop then compares with RestUntil again, so new
            // rows do not cut a rest short.
            Pause(std::chrono::duration_cast<std::chrono::milliseconds>(RestUntil - now));
            continue;
        }
        if (!Open && !OpenPort()) continue;
        if (Batch.empty()) {
            AskState();
            if (!Open) continue;
            try {
                // Claims only with an empty batch; a Prefetch of 0 or less still claims one row.
                std::vector<ClaimedRow> rows =
                    Context.Db.Claim(Context.Name, Number, Context.Settings.Prefetch > 0 ? Context.Settings.Prefetch : 1);
                Context.Health.Fine();
                Batch.assign(rows.begin(), rows.end());
            } catch (const StorageError& error) {
                StorageTrouble(error);
                continue;
            }
            if (Batch.empty()) {
                Pause(Rescan);
                continue;
            }
        }
        // Copied before the pop, as SendRow may put the row back in front or, through Rest, empty
        // the whole batch.
        const ClaimedRow row = Batch.front();
        Batch.pop_front();
        SendRow(row);
    }
    ReleaseBatch();
}

void PortRunner::SendRow(const ClaimedRow& row)
{
    const std::string name = PortName(Number) + ": row " + std::to_string(row.Id);
    const std::string bad = CheckRow(row.Phone, row.Text);
    if (!bad.empty()) {
        RowResult refused;
        refused.State = "refused";
        refused.Reason = bad;
        LogLine(name + " refused: " + bad);
        Write(row.Id, refused);
        return;
    }
    if (Context.Stopping) {
        // Back in the batch, the row is given back by the ReleaseBatch at the end of Run.
        Batch.push_front(row);
        return;
    }
    try {
        // Recorded before the library gets the row, so that a gateway that dies in between leaves
        // a row known as possibly gone, not one that looks merely claimed.
        if (!Context.Db.Hand(Context.Name, row.Id)) {
            LogLine(name + ": no longer this gateway's (its lease was seen to expire); left to the queue");
            return;
        }
    } catch (const StorageError& error) {
        Batch.push_front(row);
        StorageTrouble(error);
        return;
    }
    const int32_t tag = TagOf(row.Id);
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Set before SendSms, because the outcome can come in on the pump's thread before that
        // call returns, and Deliver would drop it if no tag were awaited yet.
        AwaitedTag = tag;
        Arrived.reset();
    }
    // Raised before Context.Handed, so that whoever is told of the hand-over does not find the
    // port idle. It falls before the row's end is written, so Idle may be true while Write is
    // still trying.
    Busy = true;
    if (Context.Handed) Context.Handed();
    if (Context.Api.SendSms(Number, tag, row.Phone.c_str(), row.Text.c_str()) == 0) {
        Busy = false;
        const int32_t code = Context.Api.GetSmsError();
        RowResult result;
        if (Context.Stopping) {
            // The library was shut down under this row: it never took it.
            result.State = "queued";
            result.Reason = "not sent: the gateway stopped";
            Write(row.Id, result);
            return;
        }
        if (code == 4) {
            result.State = "queued";
            result.Reason = "port " + std::to_string(Number) + " did not open";
            // Written here because the row has left Batch, so the ReleaseBatch inside Rest would
            // not reach it.
            Write(row.Id, result);
            Rest("does not open (code 4)");
            return;
        }
        result.State = "refused";
        result.Reason = "the library refused the message (a text too long, or after its shutdown)";
        LogLine(name + " refused: " + result.Reason);
        Write(row.Id, result);
        return;
    }
    const std::optional<LibraryOutcome> outcome = AwaitOutcome();
    Busy = false;
    if (!outcome) {
        LogLine(name + ": no outcome from the library; left as it is (settled at the next start)");
        return;
    }
    const Judgement judgement = JudgeOutcome(*outcome, row.Attempts, Context.Settings);
    const RowResult& result = judgement.Row;
    std::string line = name + " " + result.State + " (" + std::to_string(outcome->Sent) + " of " +
                       std::to_string(outcome->Pieces) + " pieces)";
    if (!result.Reason.empty()) line += ": " + result.Reason;
    if (result.State == "queued" && result.RetryAfterMs > 0)
        line += ", after " + std::to_string(result.RetryAfterMs / 1000) + " s";
    LogLine(line);
    Write(row.Id, result);
    const bool temporary = outcome->Outcome == MORVIK_OUTCOME_REFUSED &&
                           ClassifyCause(outcome->Cause) == CauseKind::Temporary;
    // The streak runs across rows, and another kind of outcome sets it back to 0: temporary
    // refusals of rows 7, 8 and 9 take it to 1, 2 and 3, and the port rests.
    TemporaryInARow = temporary ? TemporaryInARow + 1 : 0;
    if (judgement.RestPort)
        Rest(*judgement.RestPort);
    else if (TemporaryInARow >= 3)
        Rest("three temporary refusals in a row");
}

std::optional<LibraryOutcome> PortRunner::AwaitOutcome()
{
    std::unique_lock<std::mutex> guard(Lock);
    // The condition is tested before the first sleep, so an outcome delivered during SendSms is
    // returned at once.
    const bool arrived = Changed.wait_for(guard, OutcomeBound, [this] { return Arrived.has_value(); });
    AwaitedTag = 0;
    if (!arrived) return std::nullopt;
    std::optional<LibraryOutcome> outcome = Arrived;
    Arrived.reset();
    return outcome;
}

void PortRunner::Write(int64_t id, const RowResult& result)
{
    for (;;) {
        try {
            Context.Db.Finish(Context.Name, id, result);
            Context.Health.Fine();
            // A row queued without a pause can be claimed now, so the ports are woken; one with a
            // pause is left to their Rescan.
            if (result.State == "queued" && result.RetryAfterMs == 0 && Context.WakeAll) Context.WakeAll();
            return;
        } catch (const StorageError& error) {
            if (Context.Ending) {
                LogLine(PortName(Number) + ": row " + std::to_string(id) + ": its end (" + result.State +
                        ") not written: " + error.what());
                return;
            }
            Context.Health.Failed(error.what(), Context.Settings.ReconnectMs);
            std::unique_lock<std::mutex> guard(Lock);
            // Waits for Ending, not Stopping: a stop alone does not give up the result of a
            // message already handed over, and a Wake does not shorten this pause.
            Changed.wait_for(guard, std::chrono::milliseconds(Context.Settings.ReconnectMs),
                             [this] { return Context.Ending.load(); });
        }
    }
}
