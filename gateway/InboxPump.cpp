#include "InboxPump.h"

#include "Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the library is asked whether a message waits (a question that costs no
// statement), and how often a transaction looks for reports, which cannot be asked so.
constexpr std::chrono::milliseconds MessagePoll{250};
constexpr std::chrono::seconds ReportPoll{1};
// What one transaction takes at most: the most that an outage can find taken and not written.
constexpr size_t Batch = 20;

} // namespace

InboxPump::InboxPump(GatewayContext& context, Storage& inbox)
    : Context(context), Inbox(inbox), Messages(context.Settings.Receiving && context.Api.GetSmsReceived != nullptr),
      Reports(context.Settings.Reports && context.Api.GetSmsReport != nullptr)
{
}

InboxPump::~InboxPump() { Stop(); }

void InboxPump::Start()
{
    if (Messages || Reports) Thread = std::thread([this] { Run(); });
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

bool InboxPump::MessageWaits()
{
    // Without a buffer the library tells the size a waiting message needs, and keeps it.
    return Context.Api.GetSmsReceived(nullptr, nullptr, 0, nullptr, 0, nullptr, 0) < 0;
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

void InboxPump::StoreMessages()
{
    // A full batch means that more may wait: the next one at once.
    while (!HeldMessages.empty() || MessageWaits()) {
        const size_t written = Inbox.StoreReceived(
            Context.Name, HeldMessages, [this](ReceivedMessage& m) { return TakeMessage(m); }, Batch);
        Context.Health.Fine();
        if (written < Batch) break;
    }
}

void InboxPump::StoreReports()
{
    Inbox.StoreReports(Context.Name, HeldReports, [this](DeliveryReport& r) { return TakeReport(r); }, Batch);
    Context.Health.Fine();
}

void InboxPump::Run()
{
    auto nextReports = Clock::now();
    for (;;) {
        try {
            if (Messages) StoreMessages();
            if (Reports && (Clock::now() >= nextReports || !HeldReports.empty())) {
                nextReports = Clock::now() + ReportPoll;
                StoreReports();
            }
        } catch (const StorageError& error) {
            Context.Health.Failed(error.what(), Context.Settings.ReconnectMs);
        }
        const bool held = !HeldMessages.empty() || !HeldReports.empty();
        const auto pause = held ? std::chrono::milliseconds(Context.Settings.ReconnectMs) : MessagePoll;
        std::unique_lock<std::mutex> guard(Lock);
        if (Changed.wait_for(guard, pause, [this] { return Stopping; })) break;
    }
    // What was taken when the database went gets one more try; nothing more is taken.
    try {
        if (!HeldMessages.empty())
            Inbox.StoreReceived(Context.Name, HeldMessages, [](ReceivedMessage&) { return false; }, 0);
        if (!HeldReports.empty())
            Inbox.StoreReports(Context.Name, HeldReports, [](DeliveryReport&) { return false; }, 0);
    } catch (const StorageError&) {
    }
    if (!HeldMessages.empty() || !HeldReports.empty())
        LogLine("stopped with " + std::to_string(HeldMessages.size()) + " received messages and " +
                std::to_string(HeldReports.size()) + " reports taken and not written");
}
