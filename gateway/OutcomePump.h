#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "GatewayContext.h"
#include "PortRunner.h"

// Polls the library for the outcomes of the messages it was given: each goes to the runner
// of its port.
class OutcomePump {
public:
    OutcomePump(GatewayContext& context, std::map<int, PortRunner*> runners);
    ~OutcomePump();
    OutcomePump(const OutcomePump&) = delete;
    OutcomePump& operator=(const OutcomePump&) = delete;

    void Start();
    // A port has handed a row to the library: ask for outcomes often again.
    void Nudge();
    // Ends the polling once what the library has is handed on.
    void Stop();

private:
    void Run();
    bool TakeOutcomes();

    GatewayContext& Context;
    const std::map<int, PortRunner*> Runners;
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Changed;
    bool Stopping = false; // guarded by Lock
    bool Nudged = false;   // guarded by Lock

    int32_t LostOutcomes = 0; // the pump's own thread only
};
