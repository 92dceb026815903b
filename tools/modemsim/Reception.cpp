/*
 * Carries messages and status reports from the simulated network to the modem's user, and answers
 * the commands that steer this. Whatever arrives goes through Arrive to Place, which sends it
 * directly, stores it or refuses it for now; a refused one waits in network_. FromNetwork tries
 * that queue again after a new indication setting, an acknowledgement, a deletion or an
 * acknowledgement timeout. Nothing here runs by itself: the owner asks MsToNextTimer how long to
 * wait and then calls RunTimers.
 */
#include "Reception.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "IncomingPdu.h"
#include "JsonLine.h"
#include "PduDecoder.h"
#include "Record.h"

namespace {

// The steady clock keeps due times right when the system's clock is set.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A whole number from the text, or -1.
int Index(const std::string& text) {
    // At most five digits are taken, so stoi cannot overflow. Signs and spaces give -1 as well.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(text);
}

const char* const kNoAck = "+CMS ERROR: 340";
const char* const kMemoryFailure = "+CMS ERROR: 320";
const char* const kBadIndex = "+CMS ERROR: 321";
const char* const kBadParameter = "+CMS ERROR: 304";

}  // namespace

Reception::Reception(int com, Record& record, Sink sink) : com_(com), record_(record), sink_(std::move(sink)) {}

// Holds for later submits only: a report already waiting keeps the status and due time it was made
// with.
void Reception::SetReports(int delayMs, int status) {
    reportDelayMs_ = delayMs;
    reportStatus_ = status;
}

bool Reception::Command(const std::string& cmd, std::vector<std::string>& info, std::string& result) {
    result = "OK";
    if (cmd == "+CNMI=?") {
        info.push_back(std::string("+CNMI: ") + Cnmi::Ranges());
    } else if (cmd == "+CNMI?") {
        info.push_back("+CNMI: " + setting_.Text());
    } else if (cmd.compare(0, 6, "+CNMI=") == 0) {
        // Parsed into a local first, so a refused command leaves the current setting as it was.
        Cnmi::Setting s;
        if (!Cnmi::Parse(cmd.substr(6), s)) {
            result = "ERROR";
        } else if (!accepted_.Accepts(s)) {
            result = "+CMS ERROR: 303";
        } else {
            // Set before the kept lines are flushed, because Emit looks at the mode: under the old
            // mode 0 it would only keep them again.
            setting_ = s;
            if (s.mode > 0) {
                std::vector<std::string> kept;
                // Leaving mode 0 empties the buffer in either case. The lines go out when bfr is 0
                // and are dropped otherwise.
                kept.swap(kept_);
                if (s.bfr == 0)
                    for (const std::string& line : kept) Emit(line);
            }
            // The new routing may let a held message through, for instance into the storage
            // instead of directly.
            FromNetwork();
        }
    } else if (cmd == "+CSMS=?") {
        info.push_back("+CSMS: (0,1)");
    } else if (cmd == "+CSMS?") {
        info.push_back("+CSMS: " + std::to_string(service_) + ",1,1,1");
    } else if (cmd == "+CSMS=0" || cmd == "+CSMS=1") {
        service_ = cmd.back() - '0';
        info.push_back("+CSMS: 1,1,1");
    } else if (cmd == "+CNMA" || cmd == "+CNMA=0" || cmd == "+CNMA=1" || cmd == "+CNMA=2") {
        if (!awaitingAck_) {
            result = kNoAck;
        } else {
            awaitingAck_ = false;
            // The timeout must go before the queue is tried. FromNetwork may start another direct
            // delivery with a timeout of its own, and the old timer would cut that one short.
            timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.ackTimeout; }),
                          timers_.end());
            FromNetwork();
        }
    } else {
        return StorageCommand(cmd, info, result);
    }
    return true;
}

// The test forms are answered before the storage failure is looked at, so they work even while the
// storage is set to fail. Commands of other families give false, with nothing changed.
bool Reception::StorageCommand(const std::string& cmd, std::vector<std::string>& info, std::string& result) {
    const bool cpms = cmd.compare(0, 5, "+CPMS") == 0, cmgl = cmd.compare(0, 5, "+CMGL") == 0;
    const bool cmgr = cmd.compare(0, 6, "+CMGR=") == 0, cmgd = cmd.compare(0, 6, "+CMGD=") == 0;
    if (!cpms && !cmgl && !cmgr && !cmgd) return false;
    const std::string size = std::to_string(store_.Size());
    if (cmd == "+CPMS=?") {
        info.push_back("+CPMS: (\"SM\"),(\"SM\"),(\"SM\")");
        return true;
    }
    if (cmd == "+CMGL=?") {
        info.push_back("+CMGL: (0-4)");
        return true;
    }
    if (cmd == "+CMGD=?") {
        info.push_back("+CMGD: (1-" + size + "),(0-4)");
        return true;
    }
    if (cmd == "+CMGR=?") return true;
    if (storageFails_) {
        result = kMemoryFailure;
        return true;
    }
    const std::string used = std::to_string(store_.Used());
    if (cmd == "+CPMS?") {
        const std::string one = "\"SM\"," + used + "," + size;
        info.push_back("+CPMS: " + one + "," + one + "," + one);
    } else if (cpms) {
        // Up to three memories, all of them "SM", the only one this modem has.
        std::string rest = cmd.size() > 6 && cmd[5] == '=' ? cmd.substr(6) : std::string("?");
        // Each turn takes one "SM" and the comma after it. The command is good only if one to
        // three were taken and nothing is left: a fourth memory or another name stays in rest and
        // gives error 302.
        int count = 0;
        while (!rest.empty() && rest.compare(0, 4, "\"SM\"") == 0 && count < 3) {
            ++count;
            rest.erase(0, 4);
            if (!rest.empty() && rest[0] == ',') rest.erase(0, 1);
            else break;
        }
        if (count == 0 || !rest.empty()) {
            result = "+CMS ERROR: 302";
            return true;
        }
        const std::string one = used + "," + size;
        info.push_back("+CPMS: " + one + "," + one + "," + one);
    } else if (cmgl) {
        // The bare command lists status 0, the unread messages. A value that is not a number
        // becomes -1 and is refused below.
        const int stat = cmd == "+CMGL" ? 0 : cmd[5] == '=' ? Index(cmd.substr(6)) : -1;
        if (stat < 0 || stat > 4) {
            result = kBadParameter;
            return true;
        }
        std::string lines;
        for (int index : store_.Indexes(stat)) {
            MessageStore::Slot* slot = store_.At(index);
            if (!lines.empty()) lines += "\r\n";
            // The line shows the status as it was before this reading. An unread message is marked
            // as read just after.
            lines += "+CMGL: " + std::to_string(index) + "," + std::to_string(slot->stat) + ",," +
                     std::to_string(slot->tpduOctets) + "\r\n" + slot->pdu;
            if (slot->stat == MessageStore::kUnread) slot->stat = MessageStore::kRead;
        }
        // All entries form one information item, joined by line breaks. With nothing to list there
        // is only the final result.
        if (!lines.empty()) info.push_back(lines);
    } else if (cmgr) {
        const int index = Index(cmd.substr(6));
        if (!store_.InRange(index)) {
            result = kBadIndex;
            return true;
        }
        // An empty slot gives no information line, as many modems answer it.
        if (MessageStore::Slot* slot = store_.At(index)) {
            info.push_back("+CMGR: " + std::to_string(slot->stat) + ",," + std::to_string(slot->tpduOctets) + "\r\n" +
                           slot->pdu);
            if (slot->stat == MessageStore::kUnread) slot->stat = MessageStore::kRead;
        }
    } else {
        const std::string args = cmd.substr(6);
        const size_t comma = args.find(',');
        const int index = Index(args.substr(0, comma));
        // Without a comma the flag is 0, which deletes the one slot named. With flags 1 to 4 the
        // index must still be a number, but its range does not matter.
        const int flag = comma == std::string::npos ? 0 : Index(args.substr(comma + 1));
        if (index < 0 || flag < 0 || flag > 4) {
            result = kBadParameter;
            return true;
        }
        if (flag == 0 && !store_.InRange(index)) {
            result = kBadIndex;
            return true;
        }
        if (flag == 0) store_.Delete(index);
        else store_.DeleteByFlag(flag);
        // The freed room may take messages that the network holds.
        FromNetwork();
    }
    return true;
}

void Reception::Deliver(const DeliveryRequest& request, const std::string& serviceCentre) {
    const bool repeat = request.TheFault() == DeliveryRequest::Fault::Repeat;
    if (request.TheFault() == DeliveryRequest::Fault::Empty) {
        // This fault announces a message that was never stored. The index is the first free slot,
        // or one past the last slot when the storage is full, so reading it finds no message.
        const int free = store_.FirstFree();
        const int index = free ? free : store_.Size() + 1;
        record_.Add(JsonLine()
                        .Add("com", com_)
                        .Add("type", "incoming")
                        .Add("kind", "deliver")
                        .Add("route", "empty")
                        .Add("index", index)
                        .Text());
        Emit("+CMTI: \"SM\"," + std::to_string(index));
        return;
    }
    // Each part arrives by itself, so some parts of a long message may be stored while the rest
    // wait. The octet count leaves out the service-centre field in front of the TPDU.
    const std::string sca = IncomingPdu::ServiceCentre(serviceCentre);
    for (const std::vector<uint8_t>& tpdu : request.Tpdus())
        Arrive({false, sca + IncomingPdu::Hex(tpdu), static_cast<int>(tpdu.size())}, repeat);
}

void Reception::Submitted(int reference, const SubmitPdu& sms, const std::string& serviceCentre) {
    // The test for a negative value is needed: -1 has every bit set and would pass as a request
    // for a report.
    if (sms.firstOctet < 0 || (sms.firstOctet & 0x20) == 0) return;  // TP-SRR: no report asked for
    // The destination's digits; an alphanumeric one leaves none.
    std::string digits;
    for (char c : sms.number)
        if (std::string("0123456789*#abc").find(c) != std::string::npos) digits += c;
    const std::time_t now = std::time(nullptr);
    // The report is built now and only its delivery waits. The second timestamp adds the delay
    // rounded up to whole seconds: 200 ms gives (200 + 999) / 1000 = 1 second, and 0 ms gives 0.
    const std::vector<uint8_t> tpdu =
        IncomingPdu::StatusReport(reference, IncomingPdu::NumberAddress(digits, sms.toa < 0 ? 0x81 : sms.toa),
                                  IncomingPdu::UtcTimestamp(now),
                                  IncomingPdu::UtcTimestamp(now + (reportDelayMs_ + 999) / 1000), reportStatus_);
    const Incoming report{true, IncomingPdu::ServiceCentre(serviceCentre) + IncomingPdu::Hex(tpdu),
                          static_cast<int>(tpdu.size())};
    timers_.push_back({NowMs() + reportDelayMs_, false, report});
}

// Timers are kept in no order, so all are looked at. An overdue one gives 0, which stays distinct
// from the -1 for none.
int Reception::MsToNextTimer() const {
    if (timers_.empty()) return -1;
    long long due = timers_.front().dueMs;
    for (const Timer& t : timers_) due = std::min(due, t.dueMs);
    return static_cast<int>(std::max(0LL, due - NowMs()));
}

void Reception::RunTimers() {
    const long long now = NowMs();
    // Due timers are moved out before any is handled, because a direct delivery adds a timer to
    // timers_ and would upset a loop over it.
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->dueMs <= now) {
            due.push_back(*it);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    // Reports that came due together arrive in the order of their due times.
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.dueMs < b.dueMs; });
    for (const Timer& t : due) {
        if (!t.ackTimeout) {
            Arrive(t.report, false);
            continue;
        }
        // No acknowledgement in time: the modem stops routing to its user, and the network
        // brings the message again, into the storage now.
        awaitingAck_ = false;
        // With both at 0, messages and reports are stored without an indication until the user
        // sends a new setting.
        setting_.mt = 0;
        setting_.ds = 0;
        record_.Add(JsonLine().Add("com", com_).Add("type", "ack_timeout").Text());
        // Put at the front, because it was sent before anything else in the queue.
        network_.push_front(unacknowledged_);
        FromNetwork();
    }
}

// Reports follow ds and messages follow mt. Direct delivery is ds 1 or mt 2; the rest goes to the
// storage, where ds 2, mt 1 and mt 3 also announce the slot. An mt of 0 stores in silence.
bool Reception::Place(const Incoming& in, bool repeat) {
    const bool direct = in.report ? setting_.ds == 1 : setting_.mt == 2;
    if (direct) {
        if (awaitingAck_) return false;  // no new direct delivery before the last one's acknowledgement
        SendDirect(in);
        return true;
    }
    const int index = store_.Store(in.pdu, in.tpduOctets);
    // Index 0 means that the storage had no room, so the caller keeps the message.
    if (index == 0) return false;
    const bool indicate = in.report ? setting_.ds == 2 : setting_.mt == 1 || setting_.mt == 3;
    Log(indicate ? "indicated" : "stored", in, index);
    if (!indicate) return true;
    const std::string line = std::string(in.report ? "+CDSI" : "+CMTI") + ": \"SM\"," + std::to_string(index);
    Emit(line);
    // The same slot is announced twice, though the message is stored once.
    if (repeat) Emit(line);
    return true;
}

void Reception::Arrive(const Incoming& in, bool repeat) {
    // The network keeps the order: nothing overtakes what it already holds.
    if (network_.empty() && Place(in, repeat)) return;
    // Refused by Place, or behind others that are waiting. It stays here until FromNetwork can
    // place it.
    network_.push_back(in);
    Log("held", in, 0);
}

// Stops at the first message that cannot go, which keeps the order. With acknowledgements on and
// three direct messages waiting, one goes out and two stay until the next +CNMA. The front is
// removed only after it has been placed.
void Reception::FromNetwork() {
    while (!network_.empty() && Place(network_.front(), false)) network_.pop_front();
}

// The announced length counts the TPDU alone, though the PDU line also has the service-centre
// field: 25 octets give "+CMT: ,25" or "+CDS: 25".
void Reception::SendDirect(const Incoming& in) {
    Log("direct", in, 0);
    const std::string octets = std::to_string(in.tpduOctets);
    Emit((in.report ? "+CDS: " + octets : "+CMT: ," + octets) + "\r\n" + in.pdu);
    if (service_ != 1) return;
    // From here Place refuses direct deliveries, so at most one message is unacknowledged and one
    // timeout is set. The copy is what RunTimers gives back to the network; the timer's own
    // message stays empty.
    awaitingAck_ = true;
    unacknowledged_ = in;
    timers_.push_back({NowMs() + ackTimeoutMs_, true, Incoming{false, std::string(), 0}});
}

// In mode 0 direct deliveries are kept as well as indications. Kept lines have no line breaks
// around them yet, so flushing them through here adds these once.
void Reception::Emit(const std::string& line) {
    if (setting_.mode == 0) kept_.push_back(line);
    else sink_("\r\n" + line + "\r\n");
}

void Reception::Log(const char* route, const Incoming& in, int index) {
    JsonLine entry;
    entry.Add("com", com_).Add("type", "incoming").Add("kind", in.report ? "report" : "deliver").Add("route", route);
    // Index 0 stands for no slot, as for direct and held messages, and is left out of the record.
    if (index > 0) entry.Add("index", index);
    entry.Add("pdu", in.pdu);
    record_.Add(entry.Text());
}
