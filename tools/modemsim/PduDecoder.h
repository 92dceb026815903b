#pragma once

#include <string>

// The fields of an SMS-SUBMIT as a modem receives it after AT+CMGS in PDU mode
// (3GPP TS 27.005: service-centre address, then the TPDU of 3GPP TS 23.040).
// Fields not reached are -1 or empty; error says why the PDU was refused.
struct SubmitPdu {
    bool ok = false;
    std::string error;

    int tpduOctets = -1;  // octets after the service-centre field: what AT+CMGS must announce
    int scaLength = -1;   // octets of the service-centre address after its length octet
    std::string scaNumber;
    int firstOctet = -1;
    int messageReference = -1;
    int addressDigits = -1;
    int toa = -1;
    std::string number;  // with "+" for an international number
    int pid = -1;
    int dcs = -1;
    int validityFormat = -1;  // TP-VPF: 0 none, 2 relative, 1 enhanced, 3 absolute
    int validity = -1;        // the relative validity octet
    int udl = -1;
    std::string udhHex;
    // The concatenation element of the header (00, 8-bit reference, or 08, 16-bit): the
    // message's reference, its number of parts and this part's number.
    int partReference = -1;
    int partCount = -1;
    int partNumber = -1;
    std::string text;  // UTF-8
};

class PduDecoder {
public:
    static SubmitPdu Decode(const std::string& hex);
};
