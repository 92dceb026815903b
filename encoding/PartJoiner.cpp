/*
 * Collects the parts of concatenated messages until the last one arrives, the wait ends or room
 * runs out, then joins them by number. Pending holds the parts of incomplete messages and ByAge
 * the same keys, longest untouched first; the two change together, and an entry keeps its own
 * place in the list. Add renews that place, while Expire, Flush and the bound take from the front.
 * The order stands for time only if callers pass times that do not go back.
 */
#include "encoding/PartJoiner.h"

#include "encoding/Utf8Sequence.h"

#include <tuple>

bool PartJoiner::Key::operator<(const Key& other) const
{
    return std::tie(Port, Sender, Reference, SixteenBit, Count) <
           std::tie(other.Port, other.Sender, other.Reference, other.SixteenBit, other.Count);
}

// At least 1, because Add takes the front of ByAge once the bound is reached, and with a bound of
// 0 that list could be empty.
PartJoiner::PartJoiner(Clock::duration wait, std::size_t maxIncomplete)
    : Wait(wait), MaxIncomplete(maxIncomplete == 0 ? 1 : maxIncomplete)
{
}

void PartJoiner::Add(int32_t port, const DeliverMessage& message, Clock::time_point now,
                     std::vector<JoinedMessage>& ready)
{
    const ConcatHeader::Element& part = message.Data.Part;
    if (part.Count == 0) {
        JoinedMessage whole;
        whole.Port = port;
        whole.Sender = message.Sender;
        whole.Text = message.Text();
        whole.SentAt = message.SentAt;
        ready.push_back(std::move(whole));
        return;
    }

    // Whatever may run out of memory comes before the first change, so that a failure leaves
    // the joiner as it was, as if the part had not come.
    const Key key{port, message.Sender, part.Reference, part.SixteenBit, part.Count};
    auto entry = Pending.find(key);
    const bool fresh = entry == Pending.end();
    if (!fresh && entry->second.ByNumber.count(part.Number) != 0)
        return;  // a repeat: its first copy counts, and the wait goes on as it was
    // With 2 of 3 parts held, the third completes the message without being stored. A count of 1
    // completes at once with nothing held.
    const std::size_t held = fresh ? 0 : entry->second.ByNumber.size();
    if (held + 1 == part.Count) {
        ready.push_back(Joined(key, fresh ? nullptr : &entry->second, &message));
        if (!fresh)
            Forget(entry);
        return;
    }

    if (fresh) {
        if (Pending.size() >= MaxIncomplete)
            HandOver(Pending.find(ByAge.front()), ready);
        Parts parts;
        parts.ByNumber.emplace(part.Number, message.Data.Units);
        parts.SentAt = message.SentAt;
        parts.Last = now;
        entry = Pending.emplace(key, std::move(parts)).first;
        // Pending already has the entry; without a place in ByAge it could not expire, so it is
        // taken out again.
        try {
            ByAge.push_back(key);
        } catch (...) {
            Pending.erase(entry);
            throw;
        }
        entry->second.Age = std::prev(ByAge.end());
        return;
    }
    Parts& parts = entry->second;
    // Found out before the insert, after which the new part could itself be the first. The time is
    // copied early too, since a copy can throw and the swap cannot.
    const bool lowest = part.Number < parts.ByNumber.begin()->first;
    std::string sentAt = lowest ? message.SentAt : std::string();
    parts.ByNumber.emplace(part.Number, message.Data.Units);
    if (lowest)
        parts.SentAt.swap(sentAt);
    parts.Last = now;
    // Moves the node without allocating, so this cannot fail and Age stays valid.
    ByAge.splice(ByAge.end(), ByAge, parts.Age);
}

void PartJoiner::Expire(Clock::time_point now, std::vector<JoinedMessage>& ready)
{
    while (!ByAge.empty()) {
        const auto entry = Pending.find(ByAge.front());
        // With a wait of 10 s and last parts at 0 s and 4 s, a call at 10 s hands over the first
        // and stops at the second, as the rest are no older.
        if (now - entry->second.Last < Wait)
            return;
        HandOver(entry, ready);
    }
}

void PartJoiner::Flush(std::vector<JoinedMessage>& ready)
{
    while (!ByAge.empty())
        HandOver(Pending.find(ByAge.front()), ready);
}

bool PartJoiner::NextDeadline(Clock::time_point& deadline) const
{
    if (ByAge.empty())
        return false;
    deadline = Pending.find(ByAge.front())->second.Last + Wait;
    return true;
}

void PartJoiner::HandOver(std::map<Key, Parts>::iterator entry, std::vector<JoinedMessage>& ready)
{
    ready.push_back(Joined(entry->first, &entry->second, nullptr));
    Forget(entry);
}

// The list goes first, because the iterator to its node is stored in the map entry.
void PartJoiner::Forget(std::map<Key, Parts>::iterator entry)
{
    ByAge.erase(entry->second.Age);
    Pending.erase(entry);
}

JoinedMessage PartJoiner::Joined(const Key& key, const Parts* parts, const DeliverMessage* last)
{
    JoinedMessage joined;
    joined.Port = key.Port;
    joined.Sender = key.Sender;
    joined.Reference = key.Reference;
    joined.SixteenBit = key.SixteenBit;
    joined.Count = key.Count;
    const bool lastFirst =
        last != nullptr && (parts == nullptr || last->Data.Part.Number < parts->ByNumber.begin()->first);
    joined.SentAt = lastFirst ? last->SentAt : parts->SentAt;
    std::u16string units;
    // Wider than a uint8_t, which would wrap from 255 to 0 and so never pass a count of 255.
    for (unsigned number = 1; number <= key.Count; ++number) {
        const std::u16string* text = nullptr;
        if (parts != nullptr) {
            const auto found = parts->ByNumber.find(static_cast<uint8_t>(number));
            if (found != parts->ByNumber.end())
                text = &found->second;
        }
        if (text == nullptr && last != nullptr && last->Data.Part.Number == number)
            text = &last->Data.Units;
        if (text != nullptr)
            units += *text;
        else
            joined.Missing.push_back(static_cast<uint8_t>(number));
    }
    // Joined as code units: a surrogate pair that the sender split between parts is whole
    // again.
    joined.Text = Utf16ToUtf8(units);
    return joined;
}
