/*
 * Turns a modem's stored and directly delivered PDUs into entries of the host's queue. NextCommand
 * picks a command and remembers it in Last and LastSlot; Answered reads the answer by those two,
 * so each command must get its answer before the next is asked for. Setup walks the AT+CNMI forms
 * and then lists the storage; after that, indications fill ToRead, whose slots are read one by
 * one. Every PDU passes through Take, which queues reports and single messages itself and leaves
 * joined ones to HandOver. Held keeps a slot from being taken twice, and PartSlots gathers the
 * slots of a message's parts.
 */
#include "engine/PortReceiver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "encoding/ReceivedPdu.h"
#include "support/TraceLog.h"

namespace {

// Indications of new messages put into storage (mt 1, so that nothing needs acknowledging
// and a message stays on the modem until it is deleted); status reports delivered directly
// (ds 1) or stored (ds 2); then the same without reports, then the shortest forms.
const char* const WithReports[] = {"AT+CNMI=2,1,0,1,0", "AT+CNMI=1,1,0,1,0", "AT+CNMI=2,1,0,2,0",
                                   "AT+CNMI=1,1,0,2,0", "AT+CNMI=2,1,0,0,0", "AT+CNMI=1,1,0,0,0",
                                   "AT+CNMI=2,1",       "AT+CNMI=1,1"};
const char* const WithoutReports[] = {"AT+CNMI=2,1,0,0,0", "AT+CNMI=1,1,0,0,0", "AT+CNMI=2,1", "AT+CNMI=1,1"};
// Indications remembered for slots not read yet; a later list finds any beyond them.
constexpr size_t MostToRead = 256;

std::vector<std::string> SplitAnswer(const std::string& answer)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < answer.size()) {
        const size_t bar = answer.find(" | ", from);
        const size_t to = bar == std::string::npos ? answer.size() : bar;
        lines.push_back(answer.substr(from, to - from));
        // Steps over the three characters of the separator; after the last line this lands beyond
        // the end and stops the loop. An empty answer gives no lines.
        from = to + 3;
    }
    return lines;
}

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// The number after the line's last comma (+CMTI: "SM",3), or after its colon (+CMGL: 3,...).
int32_t NumberAfter(const std::string& line, char mark)
{
    const size_t at = mark == ',' ? line.rfind(',') : line.find(':');
    if (at == std::string::npos) return -1;
    const char* text = line.c_str() + at + 1;
    while (*text == ' ') ++text;
    // Demanding a digit here makes a negative result mean just one thing: no number. In +CMGL:
    // 3,1,,24 the conversion stops at the comma and gives 3.
    if (*text < '0' || *text > '9') return -1;
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

PartJoiner::Clock::time_point Now() { return PartJoiner::Clock::now(); }

}  // namespace

PortReceiver::PortReceiver() : Joiner(std::chrono::seconds(300), 64) {}

void PortReceiver::Begin(const ReceiveSettings& settings, int32_t port, ReceivedQueue& queue, uint64_t nowMs)
{
    // Clears what an earlier opening left. End builds the joiner from the old Settings, so it is
    // built again below once the new ones are in place.
    End();
    Settings = settings;
    Port = port;
    Queue = &queue;
    Opening = queue.Opened(port);
    Joiner = PartJoiner(std::chrono::seconds(settings.PartWaitSeconds), 64);
    NextPollMs = nowMs;
}

void PortReceiver::End()
{
    // Without a queue Active() is false, and Unsolicited, NextCommand and Answered return early.
    // Pieces is deliberately not cleared below: a report may come in a later opening than its
    // piece.
    Queue = nullptr;
    Stage = Phase::Notify;
    Combination = 0;
    Polling = false;
    Relist = false;
    Last = Asked::None;
    DeliveryIsReport = false;
    ToRead.clear();
    Held.clear();
    PartSlots.clear();
    Joiner = PartJoiner(std::chrono::seconds(Settings.PartWaitSeconds), 64);
}

void PortReceiver::Unsolicited(LineClassifier::Kind kind, const std::string& line)
{
    TraceLog& log = TraceLog::Instance();
    log.Print("Receive port:%d: %s", Port, line.c_str());
    if (!Active()) return;
    if (kind == LineClassifier::Kind::DeliveryHeader) {
        DeliveryIsReport = StartsWith(line, "+CDS:");
        return;
    }
    if (kind == LineClassifier::Kind::DeliveryPdu) {
        // A direct delivery occupies no storage slot, so nothing is marked as held and nothing
        // needs deleting later.
        Take(-1, line);
        return;
    }
    const int32_t slot = NumberAfter(line, ',');
    if (slot < 0) {
        log.Print("Receive port:%d: no slot in the indication", Port);
        return;
    }
    // A slot stays known from its indication until its deletion succeeds, so a repeated indication
    // does not hand the same message over twice.
    bool known = Held.count(slot) != 0;
    for (const int32_t waiting : ToRead) known = known || waiting == slot;
    if (known) {
        log.Print("Receive port:%d slot:%d indicated again", Port, slot);
    } else if (ToRead.size() >= MostToRead) {
        // The slot number itself is forgotten here; Relist makes a later NextCommand ask for the
        // whole list, which shows the message again.
        Relist = true;
    } else {
        ToRead.push_back(slot);
    }
}

bool PortReceiver::NextCommand(uint64_t nowMs, std::string& command)
{
    if (!Active()) return false;
    std::vector<JoinedMessage> ready;
    // Runs before a command is chosen, so messages whose missing parts are overdue reach the host
    // even when no command is due.
    Joiner.Expire(Now(), ready);
    HandOver(ready);
    char text[32];
    int32_t slot = -1;
    LastSlot = -1;
    Last = Asked::None;
    if (Stage == Phase::Notify) {
        command = Settings.Reports ? WithReports[Combination] : WithoutReports[Combination];
        Last = Asked::Notify;
    } else if (Stage == Phase::List || ((Relist || (Polling && nowMs >= NextPollMs)) && !Queue->Full())) {
        command = "AT+CMGL=4";
        Last = Asked::List;
    } else if (Queue->NextDeletion(Port, slot)) {
        std::snprintf(text, sizeof text, "AT+CMGD=%d", static_cast<int>(slot));
        command = text;
        Last = Asked::Delete;
    } else if (!ToRead.empty() && !Queue->Full()) {
        slot = ToRead.front();
        // The slot leaves ToRead before its answer is known. If the read fails it is not in Held
        // either, so a new indication or list can bring it back.
        ToRead.pop_front();
        std::snprintf(text, sizeof text, "AT+CMGR=%d", static_cast<int>(slot));
        command = text;
        Last = Asked::Read;
    } else {
        return false;
    }
    LastSlot = slot;
    return true;
}

void PortReceiver::Answered(const std::string& answer, bool ok, uint64_t nowMs)
{
    if (!Active()) return;
    TraceLog& log = TraceLog::Instance();
    const std::vector<std::string> lines = SplitAnswer(answer);
    switch (Last) {
    case Asked::None:
        break;
    case Asked::Notify: {
        const size_t count = Settings.Reports ? std::size(WithReports) : std::size(WithoutReports);
        if (ok) {
            // After a refusal Stage stays at Notify and the next command tries the next form. With
            // reports on there are eight: the eighth refusal makes Combination 8, and leaving
            // Notify keeps that from being used as an index.
            Stage = Phase::List;
        } else if (++Combination >= count) {
            Polling = true;
            Stage = Phase::List;
            log.Print("Receive port:%d: the modem takes no AT+CNMI; its storage is read every %d s", Port,
                      static_cast<int>(Settings.PollSeconds));
        }
        break;
    }
    case Asked::List:
        // Set even when the list failed, so that the opening can finish. Relist must be cleared
        // before TakeList, which sets it again when the queue fills up midway.
        Stage = Phase::Ready;
        Relist = false;
        // Widened before multiplying, so a long interval does not overflow 32 bits. With
        // PollSeconds 30, a list answered at 5000 makes the next one due at 35000.
        NextPollMs = nowMs + static_cast<uint64_t>(Settings.PollSeconds) * 1000;
        if (ok)
            TakeList(lines);
        else
            log.Print("Receive port:%d: the storage could not be listed", Port);
        break;
    case Asked::Read:
        if (ok)
            TakeRead(lines);
        else
            log.Print("Receive port:%d slot:%d could not be read", Port, LastSlot);
        break;
    case Asked::Delete:
        // A slot that stays (the delete refused) is not read again in this opening.
        if (ok)
            Held.erase(LastSlot);
        else
            log.Print("Receive port:%d slot:%d could not be deleted", Port, LastSlot);
        break;
    }
    Last = Asked::None;
}

void PortReceiver::PieceSent(int32_t mr, int32_t tag, int32_t piece, int32_t pieces)
{
    // The mask bounds the map to 256 entries: 261 is stored under 5. A newer piece with the same
    // reference replaces the older one, so a report names the latest.
    Pieces[mr & 0xFF] = PieceRef{tag, piece, pieces};
}

void PortReceiver::TakeList(const std::vector<std::string>& lines)
{
    // A header needs a PDU line after it, so a header that ends the answer is ignored. The inner
    // ++i consumes the PDU line, which is then not examined as a header.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!StartsWith(lines[i], "+CMGL:")) continue;
        const int32_t slot = NumberAfter(lines[i], ':');
        const std::string& pdu = lines[++i];
        // A list also shows messages already handed over but not yet deleted; Held filters them
        // out.
        if (slot < 0 || Held.count(slot) != 0) continue;
        if (Queue->Full()) {
            TraceLog::Instance().Print("Receive port:%d: the host's queue is full; slot:%d stays on the modem",
                                       Port, slot);
            // The remaining messages are not marked as held, so the list repeated once there is
            // room still takes them.
            Relist = true;
            return;
        }
        // The list has already brought this message, so a read still waiting for its slot would
        // take it a second time.
        for (auto it = ToRead.begin(); it != ToRead.end();) it = *it == slot ? ToRead.erase(it) : std::next(it);
        Take(slot, pdu);
    }
}

void PortReceiver::TakeRead(const std::vector<std::string>& lines)
{
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (StartsWith(lines[i], "+CMGR:")) {
            if (Held.count(LastSlot) == 0) Take(LastSlot, lines[i + 1]);
            return;
        }
    }
    TraceLog::Instance().Print("Receive port:%d slot:%d is empty", Port, LastSlot);
}

void PortReceiver::Take(int32_t slot, const std::string& hex)
{
    TraceLog& log = TraceLog::Instance();
    // Marked before decoding, so that a PDU that does not decode is not taken again by each list.
    if (slot >= 0) Held.insert(slot);
    ReceivedPdu pdu;
    std::string reason;
    if (!ReceivedPdu::Decode(hex.data(), hex.size(), pdu, reason)) {
        log.Print("Receive port:%d slot:%d: the PDU does not decode (%s); handed over as its hex", Port, slot,
                  reason.c_str());
        ReceivedQueue::Message message;
        message.Port = Port;
        message.Text = hex;
        // The slot goes along with the hex, so this message can be deleted from the modem like any
        // other.
        if (slot >= 0) message.Slots.push_back(slot);
        message.Opening = Opening;
        Queue->Add(std::move(message));
        return;
    }
    if (pdu.Type == ReceivedPdu::Kind::StatusReport) {
        const StatusReport& got = pdu.Report;
        ReceivedQueue::Report report;
        report.Port = Port;
        const auto piece = Pieces.find(got.Reference);
        // A report with an unknown reference is still queued, with the tag and piece numbers left
        // at their defaults. The entry is kept, so a further report for the same piece finds it
        // too.
        if (piece != Pieces.end()) {
            report.Tag = piece->second.Tag;
            report.Piece = piece->second.Piece;
            report.Pieces = piece->second.Pieces;
        }
        report.Status = got.Status;
        report.DoneAt = got.DoneAt;
        if (slot >= 0) report.Slots.push_back(slot);
        report.Opening = Opening;
        log.Print("Report port:%d reference:%d tag:%d piece:%d/%d status:%d at:%s", Port,
                  static_cast<int>(got.Reference), report.Tag, report.Piece, report.Pieces,
                  static_cast<int>(got.Status), got.DoneAt.c_str());
        if (Queue->Add(std::move(report))) log.Print("Report: more than %d unread; the oldest is dropped",
                                                     static_cast<int>(ReceivedQueue::ReportsKept));
        return;
    }
    const ConcatHeader::Element& part = pdu.Message.Data.Part;
    std::vector<int32_t> own;
    if (part.Count != 0) {
        // Recorded before the joiner sees the part, because this part may complete the message and
        // HandOver then looks the slots up. Parts in slots 4, 7 and 9 give the message all three;
        // a part that came twice adds both its slots.
        if (slot >= 0) PartSlots[JoinKey{pdu.Message.Sender, part.Reference, part.SixteenBit, part.Count}].push_back(slot);
    } else if (slot >= 0) {
        own.push_back(slot);
    }
    std::vector<JoinedMessage> ready;
    Joiner.Add(Port, pdu.Message, Now(), ready);
    for (JoinedMessage& joined : ready) {
        if (joined.Count == 0) {
            ReceivedQueue::Message message;
            message.Port = Port;
            message.Sender = std::move(joined.Sender);
            message.Text = std::move(joined.Text);
            message.SentAt = std::move(joined.SentAt);
            message.Slots = own;
            message.Opening = Opening;
            log.Print("Receive port:%d slot:%d from:%s at:%s [%s]", Port, slot, message.Sender.c_str(),
                      message.SentAt.c_str(), message.Text.c_str());
            Queue->Add(std::move(message));
        }
    }
    // The single messages were moved from above and are removed, so HandOver gets just the joined
    // ones.
    for (auto it = ready.begin(); it != ready.end();) it = it->Count == 0 ? ready.erase(it) : std::next(it);
    HandOver(ready);
}

void PortReceiver::HandOver(std::vector<JoinedMessage>& ready)
{
    TraceLog& log = TraceLog::Instance();
    for (JoinedMessage& joined : ready) {
        ReceivedQueue::Message message;
        message.Port = Port;
        // The key must be built before Sender is moved into the message below. When all parts were
        // delivered directly there is no entry, and the message carries no slots.
        const auto slots = PartSlots.find(JoinKey{joined.Sender, joined.Reference, joined.SixteenBit, joined.Count});
        if (slots != PartSlots.end()) {
            message.Slots = std::move(slots->second);
            // Erased so that a later message with the same sender, reference and count does not
            // inherit these slots.
            PartSlots.erase(slots);
        }
        std::string missing;
        for (const uint8_t number : joined.Missing) missing += (missing.empty() ? "" : ",") + std::to_string(number);
        if (!missing.empty())
            log.Print("Receive port:%d from:%s reference:%d: parts %s of %d never came; handed over without them",
                      Port, joined.Sender.c_str(), static_cast<int>(joined.Reference), missing.c_str(),
                      static_cast<int>(joined.Count));
        message.Sender = std::move(joined.Sender);
        message.Text = std::move(joined.Text);
        message.SentAt = std::move(joined.SentAt);
        message.Opening = Opening;
        log.Print("Receive port:%d parts:%d from:%s at:%s [%s]", Port, static_cast<int>(joined.Count),
                  message.Sender.c_str(), message.SentAt.c_str(), message.Text.c_str());
        Queue->Add(std::move(message));
    }
}
