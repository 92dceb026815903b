#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "GatewayContext.h"
#include "PortRunner.h"
#include "RowListener.h"

// Wakes the ports when a row was queued, so that it reaches its modem at once while an idle
// gateway costs next to nothing. PostgreSQL tells of each INSERT (LISTEN, with the newest id
// read every few seconds besides, and every PollMs while the listening is lost); on SQLite
// its data version is read every PollMs and the newest id once that changed.
class QueueWatch {
public:
    QueueWatch(GatewayContext& context, std::vector<PortRunner*> runners, std::unique_ptr<RowListener> listener);
    ~QueueWatch();
    QueueWatch(const QueueWatch&) = delete;
    QueueWatch& operator=(const QueueWatch&) = delete;

    void Start();
    void Stop();

private:
    void Run();
    // Whether the newest id changed since the last look.
    bool NewRows();
    void WakeAll();

    GatewayContext& Context;
    const std::vector<PortRunner*> Runners;
    const std::unique_ptr<RowListener> Listener;
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Changed;
    bool Stopping = false; // guarded by Lock
    int64_t Newest = -1;   // the watch's own thread only
};
