/*
 * Holds received records between the modem side and the host, and turns the storage slots of
 * finished ones into deletions. Taking, clearing or crowding out a record passes its slots to
 * Taken, which queues them for NextDeletion if the record's opening is still the port's current
 * one. One lock guards the deques.
 */
#include "engine/ReceivedQueue.h"

#include <algorithm>

bool ReceivedQueue::Full() const
{
    LockHolder hold(Guard);
    return Messages.size() >= Bound.load();
}

uint32_t ReceivedQueue::Opened(int32_t port)
{
    LockHolder hold(Guard);
    // Records without slots are kept: the modem has no stored copy to list again.
    const auto stored = [port](const auto& record) { return record.Port == port && !record.Slots.empty(); };
    Messages.erase(std::remove_if(Messages.begin(), Messages.end(), stored), Messages.end());
    Reports.erase(std::remove_if(Reports.begin(), Reports.end(), stored), Reports.end());
    Deletions[port].clear();
    // fetch_add returns the old number, so a port's first opening is 1.
    return Openings[port].fetch_add(1) + 1;
}

void ReceivedQueue::Add(Message&& message)
{
    LockHolder hold(Guard);
    Messages.push_back(std::move(message));
}

bool ReceivedQueue::Add(Report&& report)
{
    LockHolder hold(Guard);
    Reports.push_back(std::move(report));
    if (Reports.size() <= ReportsKept) return false;
    const Report& oldest = Reports.front();
    // The slots are queued before the pop, since oldest refers into the deque. The 1001st report
    // thus costs the first one its place in storage too.
    Taken(oldest.Port, oldest.Opening, oldest.Slots);
    Reports.pop_front();
    return true;
}

bool ReceivedQueue::TakeMessage(const std::function<bool(const Message&)>& take)
{
    LockHolder hold(Guard);
    if (Messages.empty()) return false;
    const Message& oldest = Messages.front();
    // A declined message stays in front, and true still says that one was waiting.
    if (!take(oldest)) return true;
    Taken(oldest.Port, oldest.Opening, oldest.Slots);
    Messages.pop_front();
    return true;
}

bool ReceivedQueue::TakeReport(const std::function<void(const Report&)>& take)
{
    LockHolder hold(Guard);
    if (Reports.empty()) return false;
    const Report& oldest = Reports.front();
    take(oldest);
    Taken(oldest.Port, oldest.Opening, oldest.Slots);
    Reports.pop_front();
    return true;
}

void ReceivedQueue::Clear(int32_t port)
{
    LockHolder hold(Guard);
    for (auto it = Messages.begin(); it != Messages.end();) {
        if (it->Port == port) {
            Taken(it->Port, it->Opening, it->Slots);
            it = Messages.erase(it);
        } else {
            ++it;
        }
    }
}

bool ReceivedQueue::NextDeletion(int32_t port, int32_t& slot)
{
    LockHolder hold(Guard);
    if (Deletions[port].empty()) return false;
    slot = Deletions[port].front();
    Deletions[port].pop_front();
    return true;
}

bool ReceivedQueue::DeletionDue(int32_t port) const
{
    LockHolder hold(Guard);
    return !Deletions[port].empty();
}

// The caller holds the lock. Slots of an earlier opening are not deleted: that opening's
// list may have put another message in them since.
void ReceivedQueue::Taken(int32_t port, uint32_t opening, const std::vector<int32_t>& slots)
{
    // The range test comes first because port indexes the arrays. Slots read in opening 1 and
    // taken in opening 2 are ignored here.
    if (port < 0 || port >= PortCount || opening != Openings[port].load()) return;
    try {
        Deletions[port].insert(Deletions[port].end(), slots.begin(), slots.end());
    } catch (...) {
        // Out of memory: the slots stay on the modem and come again at the next opening.
    }
}
