#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "encoding/ReceivedUserData.h"

// A message received from the network (SMS-DELIVER).
struct DeliverMessage {
    std::string Sender;  // "+4915...", national digits, or an alphanumeric name (UTF-8)
    std::string SentAt;  // the service centre's time stamp, "YYYY-MM-DDThh:mm:ss+hh:mm"
    ReceivedUserData Data;

    // The text as UTF-8 (8-bit data as its hexadecimal digits).
    std::string Text() const;
};

// A status report (SMS-STATUS-REPORT) on a message the library sent.
struct StatusReport {
    uint8_t Reference = 0;  // TP-MR: the reference the modem gave the message (+CMGS)
    std::string Recipient;  // as DeliverMessage::Sender
    std::string SentAt;     // TP-SCTS: when the service centre took the message
    std::string DoneAt;     // TP-DT: the discharge time, when it was delivered or given up
    uint8_t Status = 0;     // TP-ST: 0-31 delivered, 32-63 still tried, 64 and above failed
};

// A PDU as a modem gives it in PDU mode (AT+CMGF=0: +CMGR, +CMGL, +CMT, +CDS): hexadecimal,
// with the service centre's address field in front (3GPP TS 23.040).
struct ReceivedPdu {
    enum class Kind { Deliver, StatusReport };

    Kind Type = Kind::Deliver;
    DeliverMessage Message;  // for Kind::Deliver
    StatusReport Report;     // for Kind::StatusReport

    // Decodes an SMS-DELIVER or SMS-STATUS-REPORT. False, with the reason (what is broken and
    // where), for anything else: another message type, a field cut short or out of range.
    // Reads nothing past the text's end; never throws (out of memory is a failure too).
    static bool Decode(const char* hex, std::size_t length, ReceivedPdu& pdu, std::string& reason) noexcept;
};
