#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The user-data header that makes an SMS one part of a concatenated message (3GPP TS
// 23.040, information element 00: concatenated short messages, 8-bit reference). The phone
// joins the parts that carry the same reference, sender and count, in the order of their
// numbers.
namespace ConcatHeader {

// The header's octets, its length octet included.
constexpr std::size_t Octets = 6;

// 05 (length of what follows), 00 (the element), 03 (its length), reference, count, number.
std::vector<uint8_t> Build(uint8_t reference, uint8_t count, uint8_t number);

}  // namespace ConcatHeader
