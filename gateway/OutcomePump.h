#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "GatewayContext.h"
#include "PortRunner.h"

// Polls the library for what it hands over: each message's outcome goes to the runner of
// its port; received messages and delivery reports (when the library has those functions)
// go to the inbox and reports tables.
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
    void TakeReceived();
    void WriteReceived();

    GatewayContext& Context;
    const std::map<int, PortRunner*> Runners;
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Changed;
    bool Stopping = false; // guarded by Lock
    bool Nudged = false;   // guarded by Lock

    // The pump's own thread only: what came back and is not written yet.
    std::deque<ReceivedMessage> Received;
    std::deque<DeliveryReport> Reports;
    int32_t LostOutcomes = 0;
};
