/*
 * Turns a modem's hexadecimal text into octets and hands them out in order. Load fills the reader
 * and starts at the front; Octet and Take then advance one shared position, and a read that fails
 * leaves it where it was.
 */
#include "encoding/PduReader.h"

namespace {

int DigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

}  // namespace

bool PduReader::Load(const char* hex, std::size_t length, std::string& reason)
{
    if (hex == nullptr || length == 0) {
        reason = "the PDU is empty";
        return false;
    }
    if (length % 2 != 0) {
        reason = "the PDU has an odd number of hexadecimal digits";
        return false;
    }
    // Filled aside and swapped in at the end, so a failed Load keeps the octets and position from
    // before.
    std::vector<uint8_t> octets;
    octets.reserve(length / 2);
    for (std::size_t i = 0; i < length; i += 2) {
        const int high = DigitValue(hex[i]);
        const int low = DigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            // Positions count from 0: for 1G the reason names 1.
            reason = "the PDU has a character that is no hexadecimal digit at " +
                     std::to_string(high < 0 ? i : i + 1);
            return false;
        }
        octets.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    Octets.swap(octets);
    At = 0;
    return true;
}

bool PduReader::Octet(const char* field, uint8_t& octet, std::string& reason)
{
    const uint8_t* octets = nullptr;
    if (!Take(field, 1, octets, reason))
        return false;
    octet = octets[0];
    return true;
}

// The pointer holds until the next successful Load, which replaces the octets. Comparing with what
// is left avoids a sum that could overflow.
bool PduReader::Take(const char* field, std::size_t count, const uint8_t*& octets, std::string& reason)
{
    if (count > Left()) {
        reason = std::string("the PDU ends in ") + field;
        return false;
    }
    octets = Octets.data() + At;
    At += count;
    return true;
}
