#include "encoding/PartJoiner.h"

#include "encoding/Utf8Sequence.h"

#include <tuple>

bool PartJoiner::Key::operator<(const Key& other) const
{
    return std::tie(Port, Sender, Reference, SixteenBit, Count) <
           std::tie(other.Port, other.Sender, other.Reference, other.SixteenBit, other.Count);
}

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

    Key key{port, message.Sender, part.Reference, part.SixteenBit, part.Count};
    auto entry = Pending.find(key);
    if (entry == Pending.end()) {
        ByAge.push_back(key);
        entry = Pending.emplace(std::move(key), Parts{}).first;
        entry->second.Age = std::prev(ByAge.end());
    } else if (entry->second.ByNumber.count(part.Number) != 0) {
        return;  // a repeat: its first copy counts, and the wait goes on as it was
    }
    Parts& parts = entry->second;
    if (parts.ByNumber.empty() || part.Number < parts.ByNumber.begin()->first)
        parts.SentAt = message.SentAt;
    parts.ByNumber.emplace(part.Number, message.Data.Units);
    parts.Last = now;
    ByAge.splice(ByAge.end(), ByAge, parts.Age);

    if (parts.ByNumber.size() == part.Count) {
        HandOver(entry, ready);
        return;
    }
    if (Pending.size() > MaxIncomplete)
        HandOver(Pending.find(ByAge.front()), ready);
}

void PartJoiner::Expire(Clock::time_point now, std::vector<JoinedMessage>& ready)
{
    while (!ByAge.empty()) {
        const auto entry = Pending.find(ByAge.front());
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
    const Key& key = entry->first;
    const Parts& parts = entry->second;
    JoinedMessage joined;
    joined.Port = key.Port;
    joined.Sender = key.Sender;
    joined.SentAt = parts.SentAt;
    std::u16string units;
    for (unsigned number = 1; number <= key.Count; ++number) {
        const auto found = parts.ByNumber.find(static_cast<uint8_t>(number));
        if (found == parts.ByNumber.end())
            joined.Missing.push_back(static_cast<uint8_t>(number));
        else
            units += found->second;
    }
    // Joined as code units: a surrogate pair that the sender split between parts is whole
    // again.
    joined.Text = Utf16ToUtf8(units);
    ready.push_back(std::move(joined));
    ByAge.erase(parts.Age);
    Pending.erase(entry);
}
