#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "GatewayContext.h"
#include "PortRunner.h"

// Looks whether a row was added every PollMs (SQLite: the time of its write-ahead log, then
// the newest id; PostgreSQL: the newest id, one indexed read) and wakes the ports when one
// was, so that a row reaches its modem within a poll of its INSERT while an idle gateway
// costs next to nothing.
class QueueWatch {
public:
    QueueWatch(GatewayContext& context, std::vector<PortRunner*> runners);
    ~QueueWatch();
    QueueWatch(const QueueWatch&) = delete;
    QueueWatch& operator=(const QueueWatch&) = delete;

    void Start();
    void Stop();

private:
    void Run();

    GatewayContext& Context;
    const std::vector<PortRunner*> Runners;
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Changed;
    bool Stopping = false; // guarded by Lock
};
