#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Cnmi.h"
#include "DeliveryRequest.h"
#include "MessageStore.h"

class Record;
struct SubmitPdu;

// A modem's receiving side: its storage, its indication settings (AT+CNMI, AT+CSMS), the
// messages and status reports that the network brings, the acknowledgement of direct
// deliveries (AT+CNMA) and the commands that read, list and delete (3GPP TS 27.005).
// Unsolicited lines leave through the modem's sink, which decides when they go out.
class Reception {
public:
    using Sink = std::function<void(const std::string& bytes)>;

    Reception(int com, Record& record, Sink sink);

    // One of the storage and indication commands (cmd upper case, after "AT"): true with
    // its information lines and final result; false when cmd is none of them.
    bool Command(const std::string& cmd, std::vector<std::string>& info, std::string& result);
    // The message of a "deliver" control command arrives from the network.
    void Deliver(const DeliveryRequest& request, const std::string& serviceCentre);
    // The network took a submit with this reference: a status report follows when it asked.
    void Submitted(int reference, const SubmitPdu& sms, const std::string& serviceCentre);

    int MsToNextTimer() const;  // -1 when none is set
    void RunTimers();

    MessageStore& Storage() { return store_; }
    void SetStorageFails(bool fails) { storageFails_ = fails; }
    Cnmi& Accepted() { return accepted_; }
    void SetReports(int delayMs, int status);
    void SetAckTimeout(int ms) { ackTimeoutMs_ = ms; }
    int NextReference() { return concatReference_ = (concatReference_ + 1) % 256; }

private:
    struct Incoming {
        bool report;
        std::string pdu;  // service-centre field and TPDU, hex
        int tpduOctets;
    };
    struct Timer {
        long long dueMs;
        bool ackTimeout;  // else a status report
        Incoming report;
    };

    void Arrive(const Incoming& in, bool repeat);
    // Routes one message as the indication settings say; false when it cannot go now.
    bool Place(const Incoming& in, bool repeat);
    void SendDirect(const Incoming& in);
    void Emit(const std::string& line);
    void FromNetwork();  // storage freed or routing changed: the network tries what it holds
    void Log(const char* route, const Incoming& in, int index);
    bool StorageCommand(const std::string& cmd, std::vector<std::string>& info, std::string& result);

    const int com_;
    Record& record_;
    Sink sink_;
    MessageStore store_;
    bool storageFails_ = false;
    Cnmi accepted_;
    Cnmi::Setting setting_;
    int service_ = 0;              // AT+CSMS: 1 makes every +CMT and +CDS wait for AT+CNMA
    std::vector<std::string> kept_;  // indications held while mode is 0
    std::deque<Incoming> network_;   // what the network holds: storage full, or behind an unacknowledged one
    bool awaitingAck_ = false;
    Incoming unacknowledged_{false, std::string(), 0};
    std::vector<Timer> timers_;
    int reportDelayMs_ = 200;
    int reportStatus_ = 0;
    int ackTimeoutMs_ = 10000;
    int concatReference_ = 0;
};
