// The decoder of received PDUs, and the joiner of their parts, on any input.
//
// The decoder never reads past the text (the text is a copy of exactly its length, so the
// sanitizer sees any read beyond), a failure always says why, and a success holds a sound
// message: UTF-8 text, times of the form "YYYY-MM-DDThh:mm:ss+hh:mm", a part number within
// its count, 8-bit data as upper-case hexadecimal. Lower-case digits decode as upper-case
// ones do. Every decoded message goes to the joiner, whose joined texts are UTF-8 too and
// which holds no more incomplete messages than its bound, and nothing after a flush.
//
// Input: a byte whose low bit chooses the form of the rest: 0, octets that are written out
// in hexadecimal (a PDU of those octets); 1, the text that the decoder reads as it stands.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "encoding/PartJoiner.h"
#include "encoding/ReceivedPdu.h"
#include "encoding/Utf8Sequence.h"

namespace {

constexpr std::size_t MaxIncomplete = 3;

bool WellFormed(const std::string& text)
{
    std::size_t replaced = 0;
    WellFormedUtf8(text.data(), text.size(), '?', replaced);
    return replaced == 0;
}

bool IsTime(const std::string& text)
{
    const std::string form = "dddd-dd-ddTdd:dd:dd*dd:dd";
    if (text.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const char c = text[i];
        const bool fits = form[i] == 'd' ? c >= '0' && c <= '9' : form[i] == '*' ? c == '+' || c == '-' : c == form[i];
        if (!fits)
            return false;
    }
    return true;
}

bool IsUpperHex(const std::string& text)
{
    if (text.size() % 2 != 0)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

bool Decode(const std::string& text, ReceivedPdu& pdu, std::string& reason)
{
    const std::vector<char> exact(text.begin(), text.end());
    return ReceivedPdu::Decode(exact.data(), exact.size(), pdu, reason);
}

void CheckDeliver(const DeliverMessage& message)
{
    FUZZ_CHECK(WellFormed(message.Sender));
    FUZZ_CHECK(IsTime(message.SentAt));
    const std::string text = message.Text();
    FUZZ_CHECK(WellFormed(text));
    const ConcatHeader::Element& part = message.Data.Part;
    FUZZ_CHECK(part.Count == 0 || (part.Number >= 1 && part.Number <= part.Count));
    if (message.Data.Coding == TextCoding::EightBit)
        FUZZ_CHECK(IsUpperHex(text) && text.size() <= 280);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool asText = (input.Byte() & 1) != 0;
    const std::string rest = input.Rest();
    std::string text;
    if (asText) {
        text = rest;
    } else {
        static const char Digits[] = "0123456789ABCDEF";
        for (const char octet : rest) {
            text.push_back(Digits[static_cast<uint8_t>(octet) >> 4]);
            text.push_back(Digits[static_cast<uint8_t>(octet) & 0xF]);
        }
    }

    ReceivedPdu pdu;
    std::string reason;
    const bool decoded = Decode(text, pdu, reason);
    FUZZ_CHECK(decoded || !reason.empty());

    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    }
    ReceivedPdu again;
    std::string againReason;
    FUZZ_CHECK(Decode(lower, again, againReason) == decoded);
    if (!decoded)
        return 0;

    if (pdu.Type == ReceivedPdu::Kind::StatusReport) {
        FUZZ_CHECK(WellFormed(pdu.Report.Recipient));
        FUZZ_CHECK(IsTime(pdu.Report.SentAt) && IsTime(pdu.Report.DoneAt));
        FUZZ_CHECK(again.Report.Status == pdu.Report.Status && again.Report.Recipient == pdu.Report.Recipient);
        return 0;
    }
    CheckDeliver(pdu.Message);
    FUZZ_CHECK(again.Message.Text() == pdu.Message.Text() && again.Message.Sender == pdu.Message.Sender);

    // The message, and copies of it as other parts, through a joiner with a small bound.
    PartJoiner joiner(std::chrono::seconds(30), MaxIncomplete);
    std::vector<JoinedMessage> ready;
    const PartJoiner::Clock::time_point start{};
    DeliverMessage copy = pdu.Message;
    for (int i = 0; i < 6; ++i) {
        joiner.Add(i % 2, copy, start + std::chrono::seconds(i), ready);
        FUZZ_CHECK(joiner.Incomplete() <= MaxIncomplete);
        if (copy.Data.Part.Count != 0) {
            copy.Data.Part.Number = static_cast<uint8_t>(copy.Data.Part.Number % copy.Data.Part.Count + 1);
            copy.Data.Part.Reference = static_cast<uint16_t>(copy.Data.Part.Reference + (i == 2 ? 1 : 0));
        }
    }
    joiner.Expire(start + std::chrono::seconds(20), ready);
    joiner.Flush(ready);
    FUZZ_CHECK(joiner.Incomplete() == 0);
    for (const JoinedMessage& joined : ready) {
        FUZZ_CHECK(WellFormed(joined.Text));
        for (const uint8_t number : joined.Missing)
            FUZZ_CHECK(number >= 1 && number <= pdu.Message.Data.Part.Count);
    }
    return 0;
}
