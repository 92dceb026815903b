#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/Lock.h"

// What the modems received, for the host to take: messages (their parts joined) and
// delivery reports, oldest first, each to one caller. A stored record names its storage
// slots; once the host has taken it (or cleared it), they wait here to be deleted from the
// modem by the worker of the port, and only while the port stays in the opening that read
// them: at the next opening the modem lists them again. Nothing here calls out, waits or
// logs: the lock is held for one update.
class ReceivedQueue {
public:
    static constexpr int32_t PortCount = 32;
    // The most reports kept unread; beyond them the oldest goes (a report is no message).
    static constexpr std::size_t ReportsKept = 1000;

    struct Message {
        int32_t Port = 0;
        std::string Sender;
        std::string Text;  // UTF-8
        std::string SentAt;
        std::vector<int32_t> Slots;  // on the modem; empty for a direct delivery
        uint32_t Opening = 0;
    };
    struct Report {
        int32_t Port = 0;
        int32_t Tag = 0;
        int32_t Piece = 0;
        int32_t Pieces = 0;
        int32_t Status = 0;
        std::string DoneAt;
        std::vector<int32_t> Slots;
        uint32_t Opening = 0;
    };

    void SetBound(std::size_t messages) { Bound.store(messages == 0 ? 1 : messages); }
    // As many messages wait as the bound allows: no more are to be read from a modem.
    bool Full() const;

    // A new opening of the port: its stored records from earlier openings go (the modem
    // lists them again) and so do their deletions. Returns the opening's number.
    uint32_t Opened(int32_t port);
    uint32_t Opening(int32_t port) const { return Openings[port].load(); }

    // May throw std::bad_alloc (nothing is added then). Add(Report) tells whether an old
    // report had to go.
    void Add(Message&& message);
    bool Add(Report&& report);

    // Offers the oldest message to take, under the lock; it is taken when take returns true.
    // False when none waits.
    bool TakeMessage(const std::function<bool(const Message&)>& take);
    bool TakeReport(const std::function<void(const Report&)>& take);
    // Drops the port's messages, as taken.
    void Clear(int32_t port);
    // A slot of the port's current opening to delete; false when none is due.
    bool NextDeletion(int32_t port, int32_t& slot);
    bool DeletionDue(int32_t port) const;

private:
    void Taken(int32_t port, uint32_t opening, const std::vector<int32_t>& slots);

    mutable Lock Guard;
    std::deque<Message> Messages;
    std::deque<Report> Reports;
    std::deque<int32_t> Deletions[PortCount];
    std::atomic<std::size_t> Bound{100};
    std::atomic<uint32_t> Openings[PortCount] = {};
};
