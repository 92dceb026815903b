#include "OutcomePump.h"

#include <vector>

#include "Log.h"

namespace {

// How often the library is asked when it had nothing: short while a port waits for its
// outcome before it takes its next row, long while no port has a row in the library.
constexpr std::chrono::milliseconds OutcomePoll{5};
constexpr std::chrono::milliseconds IdlePoll{100};
constexpr std::chrono::milliseconds ReceivePoll{250};
// What came back is taken from the library only while this little waits unwritten: the
// rest stays in the library (and on the modem) until the database is back.
constexpr size_t HeldBack = 100;

} // namespace

OutcomePump::OutcomePump(GatewayContext& context, std::map<int, PortRunner*> runners)
    : Context(context), Runners(std::move(runners))
{
}

OutcomePump::~OutcomePump() { Stop(); }

void OutcomePump::Start() { Thread = std::thread([this] { Run(); }); }

void OutcomePump::Nudge()
{
    std::lock_guard<std::mutex> guard(Lock);
    Nudged = true;
    Changed.notify_all();
}

void OutcomePump::Stop()
{
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
        Changed.notify_all();
    }
    if (Thread.joinable()) Thread.join();
}

bool OutcomePump::TakeOutcomes()
{
    bool any = false;
    LibraryOutcome o;
    while (Context.Api.GetSmsOutcome(&o.Port, &o.Tag, &o.Outcome, &o.Sent, &o.Pieces, &o.Cause) == 1) {
        any = true;
        const auto runner = Runners.find(o.Port);
        if (runner != Runners.end())
            runner->second->Deliver(o);
        else
            LogLine("an outcome for port " + std::to_string(o.Port) + ", which this gateway does not run");
    }
    const int32_t lost = Context.Api.GetSmsLostOutcomes();
    if (lost != LostOutcomes) {
        LogLine("the library dropped " + std::to_string(lost - LostOutcomes) + " outcomes unread");
        LostOutcomes = lost;
    }
    return any;
}

void OutcomePump::TakeReceived()
{
    if (Context.Api.GetSmsReceived != nullptr) {
        std::vector<char> text(1024);
        while (Received.size() < HeldBack) {
            ReceivedMessage m;
            int32_t port = 0;
            char sender[64] = {};
            char sentAt[40] = {};
            const int32_t got = Context.Api.GetSmsReceived(&port, sender, sizeof sender, text.data(),
                                                           static_cast<int32_t>(text.size()), sentAt, sizeof sentAt);
            if (got < 0) {
                text.resize(static_cast<size_t>(-got));
                continue;
            }
            if (got != 1) break;
            m.Port = port;
            m.Sender = sender;
            m.Text = text.data();
            m.SentAt = sentAt;
            LogLine("port " + std::to_string(port) + ": received a message from " + m.Sender);
            Received.push_back(std::move(m));
        }
    }
    if (Context.Api.GetSmsReport != nullptr) {
        while (Reports.size() < HeldBack) {
            DeliveryReport r;
            char doneAt[40] = {};
            if (Context.Api.GetSmsReport(&r.Port, &r.Tag, &r.Piece, &r.Pieces, &r.Status, doneAt, sizeof doneAt) != 1)
                break;
            r.DoneAt = doneAt;
            LogLine("port " + std::to_string(r.Port) + ": report for row " + std::to_string(r.Tag) + " piece " +
                    std::to_string(r.Piece) + ": status " + std::to_string(r.Status));
            Reports.push_back(std::move(r));
        }
    }
}

void OutcomePump::WriteReceived()
{
    try {
        while (!Received.empty()) {
            Context.Db.AddReceived(Context.Name, Received.front());
            Received.pop_front();
        }
        while (!Reports.empty()) {
            Context.Db.AddReport(Context.Name, Reports.front());
            Reports.pop_front();
        }
    } catch (const StorageError& error) {
        Context.Health.Failed(error.what(), Context.Settings.ReconnectMs);
    }
}

void OutcomePump::Run()
{
    auto nextReceive = std::chrono::steady_clock::now();
    for (;;) {
        const bool any = TakeOutcomes();
        const bool receiving = Context.Api.GetSmsReceived != nullptr || Context.Api.GetSmsReport != nullptr;
        if (receiving && std::chrono::steady_clock::now() >= nextReceive) {
            nextReceive = std::chrono::steady_clock::now() + ReceivePoll;
            TakeReceived();
            WriteReceived();
        }
        bool waiting = false;
        for (const auto& runner : Runners) waiting = waiting || !runner.second->Idle();
        std::unique_lock<std::mutex> guard(Lock);
        if (Stopping) break;
        if (!any) Changed.wait_for(guard, waiting ? OutcomePoll : IdlePoll, [this] { return Stopping || Nudged; });
        Nudged = false;
    }
    // What the shutdown handed over last.
    TakeOutcomes();
    if (!Received.empty() || !Reports.empty()) WriteReceived();
    if (!Received.empty() || !Reports.empty())
        LogLine("stopped with " + std::to_string(Received.size()) + " received messages and " +
                std::to_string(Reports.size()) + " reports not written");
}
