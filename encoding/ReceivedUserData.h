#pragma once

#include <cstdint>
#include <string>

#include "encoding/ConcatHeader.h"

class PduReader;

// How the text of a received message is coded, by its data coding scheme (3GPP TS 23.038 4).
enum class TextCoding { SevenBit, EightBit, Ucs2 };

// The user data of a received message: TP-UDL, the header when TP-UDHI is set, the text.
struct ReceivedUserData {
    TextCoding Coding = TextCoding::SevenBit;
    ConcatHeader::Element Part;  // Count 0: a message of its own
    // The text as UTF-16 code units, kept so that a surrogate pair that a sender split
    // between two parts joins again. 8-bit data has no characters: it is handed over as its
    // octets in upper-case hexadecimal, two digits each, so that a host gets every octet
    // and a text of it stays printable in any code page.
    std::u16string Units;

    // Reads TP-UDL and the user data. False, with the reason, for compressed text, a length
    // beyond one SMS (160 septets, 140 octets), a header longer than the user data or broken,
    // UCS-2 text of an odd count of octets, or user data cut short.
    bool Read(PduReader& reader, uint8_t scheme, bool withHeader, std::string& reason);
};
