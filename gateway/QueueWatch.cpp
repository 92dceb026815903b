#include "QueueWatch.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait on the listening connection lasts: the bound of a stop.
constexpr int ListenSliceMs = 250;
// The newest id besides the listening (a notice is lost with its connection), and on SQLite
// besides the data version.
constexpr std::chrono::seconds ListeningLook{5};
constexpr std::chrono::seconds StampLook{1};

} // namespace

QueueWatch::QueueWatch(GatewayContext& context, std::vector<PortRunner*> runners,
                       std::unique_ptr<RowListener> listener)
    : Context(context), Runners(std::move(runners)), Listener(std::move(listener))
{
}

QueueWatch::~QueueWatch() { Stop(); }

void QueueWatch::Start() { Thread = std::thread([this] { Run(); }); }

void QueueWatch::Stop()
{
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
        Changed.notify_all();
    }
    if (Thread.joinable()) Thread.join();
}

void QueueWatch::WakeAll()
{
    for (PortRunner* runner : Runners) runner->Wake();
}

bool QueueWatch::NewRows()
{
    try {
        const int64_t now = Context.Db.NewestId();
        const bool changed = now != Newest;
        Newest = now;
        return changed;
    } catch (const StorageError&) {
        // The ports see the outage themselves and retry; this look comes again.
        return false;
    }
}

void QueueWatch::Run()
{
    int64_t stamp = -1;
    auto nextQuery = Clock::now();
    for (;;) {
        std::chrono::milliseconds pause{Context.Settings.PollMs};
        if (Listener) {
            const RowListener::Heard heard = Listener->Wait(ListenSliceMs);
            if (heard == RowListener::Heard::Queued) WakeAll();
            if (heard != RowListener::Heard::Deaf) pause = std::chrono::milliseconds(0);
            if (heard == RowListener::Heard::Deaf || Clock::now() >= nextQuery) {
                nextQuery = Clock::now() + ListeningLook;
                if (NewRows()) WakeAll();
            }
        } else {
            const int64_t written = Context.Db.WriteStamp();
            if (written == 0 || written != stamp || Clock::now() >= nextQuery) {
                stamp = written;
                nextQuery = Clock::now() + StampLook;
                if (NewRows()) WakeAll();
            }
        }
        std::unique_lock<std::mutex> guard(Lock);
        if (Changed.wait_for(guard, pause, [this] { return Stopping; })) return;
    }
}
