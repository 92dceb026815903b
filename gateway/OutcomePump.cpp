#include "OutcomePump.h"

#include "Log.h"

namespace {

// How often the library is asked when it had nothing: short while a port waits for its
// outcome before it takes its next row, long while no port has a row in the library.
constexpr std::chrono::milliseconds OutcomePoll{5};
constexpr std::chrono::milliseconds IdlePoll{100};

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

void OutcomePump::Run()
{
    for (;;) {
        const bool any = TakeOutcomes();
        bool waiting = false;
        for (const auto& runner : Runners) waiting = waiting || !runner.second->Idle();
        std::unique_lock<std::mutex> guard(Lock);
        if (Stopping) break;
        if (!any) Changed.wait_for(guard, waiting ? OutcomePoll : IdlePoll, [this] { return Stopping || Nudged; });
        Nudged = false;
    }
    // What the shutdown handed over last.
    TakeOutcomes();
}
