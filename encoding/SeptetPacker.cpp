/*
 * Moves septets into and out of a stream of bits. Both directions keep a position in bits, where
 * bit / 8 is the octet and bit % 8 the shift within it; fill bits only move the starting position.
 */
#include "encoding/SeptetPacker.h"

namespace SeptetPacker {

unsigned FillBits(std::size_t headerOctets)
{
    // Six octets are 48 bits, 48 % 7 is 6, so one bit is missing. The outer % 7 turns 7 into 0
    // when the header already ends on a septet boundary.
    return static_cast<unsigned>((7 - headerOctets * 8 % 7) % 7);
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& septets, unsigned fillBits)
{
    const std::size_t bits = fillBits + septets.size() * 7;
    std::vector<uint8_t> octets((bits + 7) / 8, 0);
    std::size_t bit = fillBits;
    for (const uint8_t raw : septets) {
        const unsigned septet = raw & 0x7Fu;
        const std::size_t at = bit / 8;
        const unsigned shift = bit % 8;
        octets[at] = static_cast<uint8_t>(octets[at] | (septet << shift));
        // Up to shift 1 a septet fits into one octet. The test also keeps the write inside the
        // vector: the last of 8 septets starts at bit 49, in the last of 7 octets.
        if (shift > 1)
            octets[at + 1] = static_cast<uint8_t>(octets[at + 1] | (septet >> (8 - shift)));
        bit += 7;
    }
    return octets;
}

std::vector<uint8_t> Unpack(const uint8_t* octets, std::size_t size, unsigned fillBits, std::size_t count)
{
    std::vector<uint8_t> septets;
    septets.reserve(count);
    for (std::size_t bit = fillBits; septets.size() < count; bit += 7) {
        const std::size_t at = bit / 8;
        const unsigned shift = bit % 8;
        if (at >= size || (shift > 1 && at + 1 >= size))
            break;
        unsigned value = static_cast<unsigned>(octets[at]) >> shift;
        if (shift > 1)
            value |= static_cast<unsigned>(octets[at + 1]) << (8 - shift);
        septets.push_back(static_cast<uint8_t>(value & 0x7Fu));
    }
    return septets;
}

std::size_t UserDataLength(std::size_t headerOctets, std::size_t septets)
{
    return (headerOctets * 8 + FillBits(headerOctets)) / 7 + septets;
}

}  // namespace SeptetPacker
