#include "QueueWatch.h"

QueueWatch::QueueWatch(GatewayContext& context, std::vector<PortRunner*> runners)
    : Context(context), Runners(std::move(runners))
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

void QueueWatch::Run()
{
    // Where the database tells of every write without a statement (SQLite's file), that is
    // looked at every poll and the newest id only once it changed or a second passed.
    using Clock = std::chrono::steady_clock;
    int64_t newest = -1;
    int64_t stamp = -1;
    auto nextQuery = Clock::now();
    for (;;) {
        const int64_t written = Context.Db.WriteStamp();
        if (written == 0 || written != stamp || Clock::now() >= nextQuery) {
            stamp = written;
            nextQuery = Clock::now() + std::chrono::seconds(1);
            try {
                const int64_t now = Context.Db.NewestId();
                if (now != newest) {
                    newest = now;
                    for (PortRunner* runner : Runners) runner->Wake();
                }
            } catch (const StorageError&) {
                // The ports see the outage themselves and retry; this look comes again.
            }
        }
        std::unique_lock<std::mutex> guard(Lock);
        if (Changed.wait_for(guard, std::chrono::milliseconds(Context.Settings.PollMs), [this] { return Stopping; }))
            return;
    }
}
