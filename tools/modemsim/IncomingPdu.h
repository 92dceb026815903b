#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The TPDUs that a network hands to a modem (3GPP TS 23.040): SMS-DELIVER and
// SMS-STATUS-REPORT, built octet by octet here so that a decoder elsewhere is checked
// against an independent encoder.
class IncomingPdu {
public:
    // The user data of one SMS-DELIVER: a header (empty for none) and a body that is either
    // septets of the GSM 7-bit alphabet (sevenBit) or octets (8-bit data, UCS-2).
    struct UserData {
        int dcs = 0;
        bool sevenBit = true;
        std::vector<uint8_t> header;  // the header's elements, without its length octet
        std::vector<uint8_t> body;
    };

    // An originating or recipient address: "+digits" international (type 91), digits
    // national (A1), anything else an alphanumeric name packed in 7 bits (D0).
    static bool Address(const std::string& who, std::vector<uint8_t>& out, std::string* error);
    // Digits with a type of address as they came in an SMS-SUBMIT.
    static std::vector<uint8_t> NumberAddress(const std::string& digits, int toa);
    // "YYYY-MM-DDThh:mm:ss+hh:mm" (zone in quarters of an hour, as the network gives it).
    static bool Timestamp(const std::string& text, std::vector<uint8_t>& out, std::string* error);
    // A moment of the system clock in UTC, as a time stamp of zone +00:00.
    static std::vector<uint8_t> UtcTimestamp(std::time_t when);

    static std::vector<uint8_t> Deliver(const std::vector<uint8_t>& originator, const std::vector<uint8_t>& scts,
                                        const UserData& data);
    static std::vector<uint8_t> StatusReport(int reference, const std::vector<uint8_t>& recipient,
                                             const std::vector<uint8_t>& scts, const std::vector<uint8_t>& done,
                                             int status);
    // The service-centre field that a modem puts before a TPDU in PDU mode.
    static std::string ServiceCentre(const std::string& number);
    static std::string Hex(const std::vector<uint8_t>& octets);
    // Septets packed into octets from the given septet on (the septets before it are a
    // header's and its fill bits).
    static std::vector<uint8_t> PackSeptets(const std::vector<uint8_t>& septets, size_t firstSeptet);
};
