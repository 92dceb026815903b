/*
 * Turns the hexadecimal text of one PDU into either a DeliverMessage or a StatusReport. One reader
 * is passed through all the steps, so the order of the calls is the order of the fields in the PDU
 * and can't be changed freely. A step that fails sets the reason and returns false, and the &&
 * chains stop there. The caller's object is touched only after the last field has been read.
 */
#include "encoding/ReceivedPdu.h"

#include "encoding/PduReader.h"
#include "encoding/ReceivedAddress.h"
#include "encoding/ServiceTimeStamp.h"
#include "encoding/Utf8Sequence.h"

#include <utility>

namespace {

constexpr uint8_t MessageTypeMask = 0x03;
constexpr uint8_t Deliver = 0x00;
constexpr uint8_t Submit = 0x01;  // SMS-SUBMIT-REPORT in this direction
constexpr uint8_t Status = 0x02;
constexpr uint8_t UserDataHeader = 0x40;

bool ReadTimeStamp(PduReader& reader, const char* field, std::string& text, std::string& reason)
{
    const uint8_t* octets = nullptr;
    // Take has to come first: it sets octets, and Decode reads seven of them without a length of
    // its own.
    return reader.Take(field, ServiceTimeStamp::Octets, octets, reason) &&
           ServiceTimeStamp::Decode(octets, field, text, reason);
}

bool ReadDeliver(PduReader& reader, uint8_t first, DeliverMessage& message, std::string& reason)
{
    uint8_t protocol = 0;
    uint8_t scheme = 0;
    // The protocol identifier is read only to get past it. The scheme is kept until the time stamp
    // has been read, because it tells Data.Read how the text is coded.
    return ReceivedAddress::Read(reader, "the sender's address", message.Sender, reason) &&
           reader.Octet("the protocol identifier", protocol, reason) &&
           reader.Octet("the data coding scheme", scheme, reason) &&
           ReadTimeStamp(reader, "the service centre time stamp", message.SentAt, reason) &&
           message.Data.Read(reader, scheme, (first & UserDataHeader) != 0, reason);
}

// What may follow TP-ST (parameter indicator, user data) is left unread: the report says
// all the library needs before it.
bool ReadReport(PduReader& reader, StatusReport& report, std::string& reason)
{
    return reader.Octet("the message reference", report.Reference, reason) &&
           ReceivedAddress::Read(reader, "the recipient's address", report.Recipient, reason) &&
           ReadTimeStamp(reader, "the service centre time stamp", report.SentAt, reason) &&
           ReadTimeStamp(reader, "the discharge time", report.DoneAt, reason) &&
           reader.Octet("the status", report.Status, reason);
}

bool DecodeOctets(const char* hex, std::size_t length, ReceivedPdu& pdu, std::string& reason)
{
    PduReader reader;
    uint8_t centreLength = 0;
    const uint8_t* centre = nullptr;
    uint8_t first = 0;
    // The service centre's address is a length octet and that many octets, taken only to reach
    // what follows. With a length of 7, the first octet of the message itself is the ninth of the
    // PDU.
    if (!reader.Load(hex, length, reason) || !reader.Octet("the service centre address", centreLength, reason) ||
        !reader.Take("the service centre address", centreLength, centre, reason) ||
        !reader.Octet("the first octet", first, reason))
        return false;

    // Filled apart from pdu, so that a failure halfway leaves the caller's object as it was.
    ReceivedPdu decoded;
    // Only the low two bits choose the type: 0x44 gives 0, a Deliver, and its bit 0x40 announces a
    // header in the user data.
    switch (first & MessageTypeMask) {
    case Deliver:
        decoded.Type = ReceivedPdu::Kind::Deliver;
        if (!ReadDeliver(reader, first, decoded.Message, reason))
            return false;
        break;
    case Status:
        decoded.Type = ReceivedPdu::Kind::StatusReport;
        if (!ReadReport(reader, decoded.Report, reason))
            return false;
        break;
    case Submit:
        reason = "the PDU is an SMS-SUBMIT-REPORT, not a received message or a status report";
        return false;
    default:
        reason = "the PDU has the reserved message type 3";
        return false;
    }
    pdu = std::move(decoded);
    return true;
}

}  // namespace

// Converts this part alone: half of a surrogate pair whose other half is in another part becomes
// U+FFFD here. To keep such a character, join the Units of the parts before converting.
std::string DeliverMessage::Text() const { return Utf16ToUtf8(Data.Units); }

bool ReceivedPdu::Decode(const char* hex, std::size_t length, ReceivedPdu& pdu, std::string& reason) noexcept
{
    // An exception that left this noexcept function would end the process, so it becomes a failure
    // with a reason.
    try {
        return DecodeOctets(hex, length, pdu, reason);
    } catch (...) {
        // Only memory can run out here; the reason fits the string without an allocation.
        reason = "out of memory";
    }
    return false;
}
