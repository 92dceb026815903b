/*
 * Decodes PDUs one after another and prints a line for each as it goes, then the messages put
 * together from their parts. Delivered messages go to the output and also to a PartJoiner, which
 * collects finished ones in a single list; the flush at the end adds those still incomplete. The
 * joined lines therefore come after all the lines for single PDUs. A PDU that fails to decode is
 * named by its position, counted from 1, and skipped; it turns the result false but does not stop
 * the rest.
 */
#include "DecodedView.h"

#include <chrono>

#include "encoding/PartJoiner.h"
#include "encoding/ReceivedPdu.h"

namespace {

const char* CodingName(TextCoding coding)
{
    switch (coding) {
    case TextCoding::SevenBit: return "7-bit";
    case TextCoding::EightBit: return "8-bit";
    case TextCoding::Ucs2: return "UCS-2";
    }
    // Reached for a value that no case names, so that the caller's %s still gets a string.
    return "?";
}

void PrintJoined(const JoinedMessage& message, std::FILE* out)
{
    std::fprintf(out, "message from:%s at:%s", message.Sender.c_str(), message.SentAt.c_str());
    // With a Count of 0 neither the count nor the missing numbers are printed. Five parts without
    // the second and fourth give " parts:5 missing:2,4".
    if (message.Count != 0) {
        std::fprintf(out, " parts:%u", static_cast<unsigned>(message.Count));
        for (size_t i = 0; i < message.Missing.size(); ++i)
            std::fprintf(out, "%s%u", i == 0 ? " missing:" : ",", static_cast<unsigned>(message.Missing[i]));
    }
    std::fprintf(out, " [%s]\n", message.Text.c_str());
}

}  // namespace

bool DecodedView::Print(const std::vector<std::string>& pdus, std::FILE* out)
{
    // No wait: whatever is incomplete after the last PDU is shown as it stands.
    PartJoiner joiner(std::chrono::hours(1), 255);
    // One time for all the Add calls: to the joiner no time passes between parts, however long the
    // decoding takes.
    const PartJoiner::Clock::time_point now = PartJoiner::Clock::now();
    std::vector<JoinedMessage> ready;
    bool all = true;
    for (size_t i = 0; i < pdus.size(); ++i) {
        ReceivedPdu pdu;
        std::string reason;
        if (!ReceivedPdu::Decode(pdus[i].data(), pdus[i].size(), pdu, reason)) {
            std::fprintf(out, "%zu undecodable: %s\n", i + 1, reason.c_str());
            all = false;
            continue;
        }
        if (pdu.Type == ReceivedPdu::Kind::StatusReport) {
            const StatusReport& report = pdu.Report;
            std::fprintf(out, "%zu report reference:%u recipient:%s status:%u sent:%s done:%s\n", i + 1,
                         static_cast<unsigned>(report.Reference), report.Recipient.c_str(),
                         static_cast<unsigned>(report.Status), report.SentAt.c_str(), report.DoneAt.c_str());
            continue;
        }
        const DeliverMessage& message = pdu.Message;
        const ConcatHeader::Element& part = message.Data.Part;
        std::fprintf(out, "%zu deliver from:%s at:%s coding:%s", i + 1, message.Sender.c_str(), message.SentAt.c_str(),
                     CodingName(message.Data.Coding));
        if (part.Count != 0)
            std::fprintf(out, " part:%u/%u reference:%u%s", static_cast<unsigned>(part.Number),
                         static_cast<unsigned>(part.Count), static_cast<unsigned>(part.Reference),
                         part.SixteenBit ? " (16-bit)" : "");
        std::fprintf(out, " [%s]\n", message.Text().c_str());
        joiner.Add(0, message, now, ready);
    }
    joiner.Flush(ready);
    for (const JoinedMessage& message : ready) PrintJoined(message, out);
    return all;
}
