#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "encoding/ReceivedPdu.h"

// A received message as the host gets it: a message of its own, or the parts of a
// concatenated one joined.
struct JoinedMessage {
    int32_t Port = 0;
    std::string Sender;
    std::string Text;    // UTF-8
    std::string SentAt;  // of the first part there is
    std::vector<uint8_t> Missing;  // the numbers of parts that never came; empty when whole
    // Which concatenated message it is (Count 0: a message of its own), for a caller that
    // keeps something per message, such as where its parts are stored.
    uint16_t Reference = 0;
    bool SixteenBit = false;
    uint8_t Count = 0;
};

// Joins the parts of concatenated messages, keyed by port, sender, reference and count, in
// the order of their numbers whatever order they come in; a part that comes again is taken
// once. A message that stays incomplete is handed over joined, naming its missing parts, once
// no part of it has come for the wait; and when more than a bound of them wait, the one
// whose last part is oldest goes at once. Pure logic: the caller passes the time in. Not
// thread-safe: one owner calls it. Throws std::bad_alloc when memory runs out, and then
// holds what it held as if the part had not come (but for an incomplete message that the
// bound already pushed out).
class PartJoiner {
public:
    using Clock = std::chrono::steady_clock;

    PartJoiner(Clock::duration wait, std::size_t maxIncomplete);

    // Takes a decoded message of a port; appends to ready what it completes: a message of its
    // own at once, a concatenated one with its last part, and the incomplete one that the
    // bound pushes out.
    void Add(int32_t port, const DeliverMessage& message, Clock::time_point now, std::vector<JoinedMessage>& ready);

    // Appends to ready the incomplete messages whose wait is over at now.
    void Expire(Clock::time_point now, std::vector<JoinedMessage>& ready);

    // Hands over every incomplete message, as at a close.
    void Flush(std::vector<JoinedMessage>& ready);

    // When the next wait is over; false when no message is incomplete.
    bool NextDeadline(Clock::time_point& deadline) const;

    std::size_t Incomplete() const { return Pending.size(); }

private:
    struct Key {
        int32_t Port;
        std::string Sender;
        uint16_t Reference;
        bool SixteenBit;
        uint8_t Count;
        bool operator<(const Key& other) const;
    };
    struct Parts {
        std::map<uint8_t, std::u16string> ByNumber;
        std::string SentAt;  // of the lowest number so far
        Clock::time_point Last;
        std::list<Key>::iterator Age;
    };

    void HandOver(std::map<Key, Parts>::iterator entry, std::vector<JoinedMessage>& ready);
    void Forget(std::map<Key, Parts>::iterator entry);
    // The message of the parts held (none: nullptr) and, when it is not nullptr, the last one.
    static JoinedMessage Joined(const Key& key, const Parts* parts, const DeliverMessage* last);

    Clock::duration Wait;
    std::size_t MaxIncomplete;
    std::map<Key, Parts> Pending;
    std::list<Key> ByAge;  // oldest last part first
};
