/*
 * Writes the header of one message part and finds the same declaration in received headers,
 * walking identifier, size and data from element to element.
 */
#include "encoding/ConcatHeader.h"

namespace ConcatHeader {

namespace {

constexpr uint8_t ConcatenatedEightBit = 0x00;
constexpr uint8_t ConcatenatedSixteenBit = 0x08;

bool Declares(const Element& element)
{
    return element.Count != 0 && element.Number != 0 && element.Number <= element.Count;
}

}  // namespace

std::vector<uint8_t> Build(uint8_t reference, uint8_t count, uint8_t number)
{
    return {static_cast<uint8_t>(Octets - 1), ConcatenatedEightBit, 3, reference, count, number};
}

bool Find(const uint8_t* header, std::size_t length, Element& element, std::string& reason)
{
    Element found;
    for (std::size_t at = 0; at < length;) {
        // The first test must come first: it keeps header[at + 1] inside the header and length -
        // at - 2 from wrapping below zero.
        if (length - at < 2 || header[at + 1] > length - at - 2) {
            reason = "an element of the user data header runs past its end";
            return false;
        }
        const uint8_t identifier = header[at];
        const uint8_t size = header[at + 1];
        const uint8_t* data = header + at + 2;
        Element candidate;
        if (identifier == ConcatenatedEightBit && size == 3) {
            candidate = {data[0], data[1], data[2], false};
        } else if (identifier == ConcatenatedSixteenBit && size == 4) {
            candidate = {static_cast<uint16_t>(data[0] << 8 | data[1]), data[2], data[3], true};
        }
        // A skipped element leaves candidate at Count 0, which Declares refuses, so an earlier
        // valid find survives.
        if (Declares(candidate))
            found = candidate;
        at += 2u + size;
    }
    // Assigned only after the whole walk, so a failure leaves the caller's element untouched.
    element = found;
    return true;
}

}  // namespace ConcatHeader
