#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The user-data header that makes an SMS one part of a concatenated message (3GPP TS
// 23.040, information element 00: concatenated short messages, 8-bit reference; 08 the same
// with a 16-bit reference, which the library reads but does not send). The phone joins the
// parts that carry the same reference, sender and count, in the order of their numbers.
namespace ConcatHeader {

// The header's octets, its length octet included.
constexpr std::size_t Octets = 6;

// 05 (length of what follows), 00 (the element), 03 (its length), reference, count, number.
std::vector<uint8_t> Build(uint8_t reference, uint8_t count, uint8_t number);

// The concatenation a received part declares; Count 0: a message of its own.
struct Element {
    uint16_t Reference = 0;
    uint8_t Count = 0;
    uint8_t Number = 0;  // 1 to Count
    bool SixteenBit = false;
};

// Reads a received user-data header (the octets after its length octet), element after
// element: the concatenation element is taken (the last, should there be more), the other
// elements are skipped, and so is a concatenation element that the receiver ignores (count
// or number 0, a number beyond the count, a wrong length). False, with the reason, when an
// element runs past the header's end.
bool Find(const uint8_t* header, std::size_t length, Element& element, std::string& reason);

}  // namespace ConcatHeader
