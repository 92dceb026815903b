#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The packing of 7-bit user data (3GPP TS 23.038): septets one after another in a stream of
// bits, each septet's lowest bit first, filling every octet from its lowest bit.
namespace SeptetPacker {

// Zero bits between a user-data header of headerOctets octets and the first septet, so that
// the septets start on a septet boundary of the user data (1 for the 6-octet header of a
// concatenated part, 0 without a header).
unsigned FillBits(std::size_t headerOctets);

// The packed septets (only their low 7 bits count), after fillBits zero bits: the octets
// that follow the header, as many as the bits need.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& septets, unsigned fillBits);

// The septets of packed 7-bit data, in the order they were packed: count of them after
// fillBits bits, fewer when the octets end before (a septet that the octets hold only in
// part is left out).
std::vector<uint8_t> Unpack(const uint8_t* octets, std::size_t size, unsigned fillBits, std::size_t count);

// The user-data length of 7-bit user data, in septets: the header and its fill bits count
// as the septets they take.
std::size_t UserDataLength(std::size_t headerOctets, std::size_t septets);

}  // namespace SeptetPacker
