#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "GatewayContext.h"

// Takes the messages and delivery reports the library received (as [Receive] asks it) and
// stores them in `inbox` and `reports`, on a connection of its own so that a held table
// never stalls the sending. A message is taken only inside a transaction that can write it:
// while the database is away nothing is taken, and the library and the modem keep what
// came. At most a batch that was taken when the database went is held here, and written
// first when it is back.
class InboxPump {
public:
    InboxPump(GatewayContext& context, Storage& inbox);
    ~InboxPump();
    InboxPump(const InboxPump&) = delete;
    InboxPump& operator=(const InboxPump&) = delete;

    // Starts only when the library hands over messages or reports.
    void Start();
    void Stop();

private:
    void Run();
    void StoreMessages();
    void StoreReports();
    bool MessageWaits();
    bool TakeMessage(ReceivedMessage& message);
    bool TakeReport(DeliveryReport& report);

    GatewayContext& Context;
    Storage& Inbox;
    const bool Messages;
    const bool Reports;
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Changed;
    bool Stopping = false; // guarded by Lock

    // The pump's own thread only: what was taken and is not committed yet.
    std::vector<ReceivedMessage> HeldMessages;
    std::vector<DeliveryReport> HeldReports;
    std::vector<char> Text = std::vector<char>(1024);
};
