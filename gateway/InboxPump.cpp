#include "InboxPump.h"

#include "Log.h"

namespace {

// How often the library is asked for what it received.
constexpr std::chrono::milliseconds Poll{250};
// What one transaction takes at most: the most that an outage can find taken and not written.
constexpr size_t Batch = 20;

} // namespace

InboxPump::InboxPump(GatewayContext& context, Storage& inbox) : Context(context), Inbox(inbox) {}

InboxPump::~InboxPump() { Stop(); }

void InboxPump::Start()
{
    if (Context.Api.GetSmsReceived == nullptr && Context.Api.GetSmsReport == nullptr) return;
    Thread = std::thread([this] { Run(); });
}

void InboxPump::Stop()
{
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
        Changed.notify_all();
    }
    if (Thread.joinable()) Thread.join();
}

bool InboxPump::TakeMessage(ReceivedMessage& m)
{
    for (;;) {
        int32_t port = 0;
        char sender[64] = {};
        char sentAt[40] = {};
        const int32_t got = Context.Api.GetSmsReceived(&port, sender, sizeof sender, Text.data(),
                                                       static_cast<int32_t>(Text.size()), sentAt, sizeof sentAt);
        if (got < 0) {
            // The message stays in the library until a buffer it fits is offered.
            Text.resize(static_cast<size_t>(-static_cast<int64_t>(got)));
            continue;
        }
        if (got != 1) return false;
        m.Port = port;
        m.Sender = sender;
        m.Text = Text.data();
        m.SentAt = sentAt;
        LogLine("port " + std::to_string(port) + ": received a message from " + m.Sender);
        return true;
    }
}

bool InboxPump::TakeReport(DeliveryReport& r)
{
    char doneAt[40] = {};
    if (Context.Api.GetSmsReport(&r.Port, &r.Tag, &r.Piece, &r.Pieces, &r.Status, doneAt, sizeof doneAt) != 1)
        return false;
    r.DoneAt = doneAt;
    LogLine("port " + std::to_string(r.Port) + ": report for row " + std::to_string(r.Tag) + " piece " +
            std::to_string(r.Piece) + ": status " + std::to_string(r.Status));
    return true;
}

void InboxPump::Store()
{
    try {
        if (Context.Api.GetSmsReceived != nullptr) {
            // A full batch means more may wait: the next one at once.
            while (Inbox.StoreReceived(Context.Name, Messages, [this](ReceivedMessage& m) { return TakeMessage(m); },
                                       Batch) == Batch) {
            }
        }
        if (Context.Api.GetSmsReport != nullptr)
            Inbox.StoreReports(Context.Name, Reports, [this](DeliveryReport& r) { return TakeReport(r); }, Batch);
        Context.Health.Fine();
    } catch (const StorageError& error) {
        Context.Health.Failed(error.what(), Context.Settings.ReconnectMs);
    }
}

void InboxPump::Run()
{
    for (;;) {
        Store();
        const auto pause = Messages.empty() && Reports.empty() ? Poll
                                                               : std::chrono::milliseconds(Context.Settings.ReconnectMs);
        std::unique_lock<std::mutex> guard(Lock);
        if (Changed.wait_for(guard, pause, [this] { return Stopping; })) break;
    }
    // What was taken when the database went gets one more try; nothing more is taken.
    try {
        if (!Messages.empty())
            Inbox.StoreReceived(Context.Name, Messages, [](ReceivedMessage&) { return false; }, 0);
        if (!Reports.empty())
            Inbox.StoreReports(Context.Name, Reports, [](DeliveryReport&) { return false; }, 0);
    } catch (const StorageError&) {
    }
    if (!Messages.empty() || !Reports.empty())
        LogLine("stopped with " + std::to_string(Messages.size()) + " received messages and " +
                std::to_string(Reports.size()) + " reports taken and not written");
}
