/*
 * Reads an address from a PDU: a length in semi-octets, a type, then the octets that hold them.
 * The type decides whether these are packed 7-bit text or digits, with a plus sign put before an
 * international number. The caller's address changes only on success, but the reader may have
 * moved on even after a failure.
 */
#include "encoding/ReceivedAddress.h"

#include "encoding/GsmAlphabet.h"
#include "encoding/PduReader.h"
#include "encoding/SeptetPacker.h"
#include "encoding/Utf8Sequence.h"

#include <cstdint>

namespace ReceivedAddress {

namespace {

// 10 octets of digits: the address field's own limit.
constexpr uint8_t MaxSemiOctets = 20;

constexpr unsigned International = 1;
constexpr unsigned Alphanumeric = 5;

// Indexed by semi-octet values 0 to 14; 15 is the filler and ends the loop before the lookup.
const char SemiOctets[] = "0123456789*#abc";

}  // namespace

bool Read(PduReader& reader, const char* field, std::string& address, std::string& reason)
{
    uint8_t length = 0;
    uint8_t type = 0;
    const uint8_t* octets = nullptr;
    if (!reader.Octet(field, length, reason))
        return false;
    if (length > MaxSemiOctets) {
        reason = std::string(field) + " is longer than 20 semi-octets";
        return false;
    }
    if (!reader.Octet(field, type, reason) || !reader.Take(field, (length + 1u) / 2, octets, reason))
        return false;

    // Type 0x91 gives 1 and 0xD0 gives 5.
    const unsigned numbering = (type >> 4) & 0x7;
    std::string decoded;
    if (numbering == Alphanumeric) {
        // Only whole septets count: 11 semi-octets are 44 bits, which hold 6 septets and 2 spare
        // bits.
        const std::vector<uint8_t> septets = SeptetPacker::Unpack(octets, (length + 1u) / 2, 0, length * 4u / 7);
        decoded = Utf16ToUtf8(GsmAlphabet::FromSeptets(septets));
    } else {
        if (numbering == International)
            decoded.push_back('+');
        for (unsigned i = 0; i < length; ++i) {
            // The low half comes first: octets 21 F3 with a length of 3 read as 123.
            const unsigned semiOctet = i % 2 == 0 ? octets[i / 2] & 0xF : octets[i / 2] >> 4;
            // F fills an odd count up; a sender that puts it earlier ends its number there.
            if (semiOctet == 0xF)
                break;
            decoded.push_back(SemiOctets[semiOctet]);
        }
    }
    address.swap(decoded);
    return true;
}

}  // namespace ReceivedAddress
