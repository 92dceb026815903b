/*
 * Checks a packer that lays 7-bit values end to end in octets, lowest bit first, after a chosen
 * number of zero fill bits. Fixed rows pin the exact octets, then round trips over fills 0 to 6
 * compare the packer with a separate bit-by-bit reader defined here. The last two tests cover the
 * arithmetic that places septets behind a header counted in octets.
 */
#include "encoding/SeptetPacker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Octets = std::vector<uint8_t>;

// Character codes become septet values unchanged; the terminator ends the text, so a zero septet
// cannot come from here.
Octets SeptetsOf(const char* ascii)
{
    Octets septets;
    for (; *ascii != '\0'; ++ascii)
        septets.push_back(static_cast<uint8_t>(*ascii));
    return septets;
}

// The reading side, bit by bit, independent of the packer's shifts.
Octets Unpack(const Octets& octets, unsigned fillBits, std::size_t count)
{
    Octets septets;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned septet = 0;
        for (unsigned b = 0; b < 7; ++b) {
            // Bit b of septet i, counted from the lowest bit of octet 0. With fill 6, bit 2 of the
            // first septet is bit 8, the lowest of octet 1. Reading past the end throws from at(),
            // so output that is too short fails the test.
            const std::size_t bit = fillBits + i * 7 + b;
            septet |= ((octets.at(bit / 8) >> (bit % 8)) & 1u) << b;
        }
        septets.push_back(static_cast<uint8_t>(septet));
    }
    return septets;
}

TEST(SeptetPacker, PacksKnownTexts)
{
    // "Hi" is 0x48 and 0x69: 0x48 | 0x69 << 7 is 0x34C8, stored low octet first as C8 34. One fill
    // bit shifts that to 0x6990, hence 90 69.
    const struct {
        const char* Name;
        Octets Septets;
        unsigned Fill;
        Octets Packed;
    } rows[] = {
        {"empty", {}, 0, {}},
        {"one septet", {0x7F}, 0, {0x7F}},
        {"Hi", SeptetsOf("Hi"), 0, {0xC8, 0x34}},
        {"hellohello", SeptetsOf("hellohello"), 0, {0xE8, 0x32, 0x9B, 0xFD, 0x46, 0x97, 0xD9, 0xEC, 0x37}},
        {"eight septets fill seven octets", Octets(8, 0x7F), 0, Octets(7, 0xFF)},
        {"Hi after one fill bit", SeptetsOf("Hi"), 1, {0x90, 0x69}},
        {"one septet after six fill bits", {0x7F}, 6, {0xC0, 0x1F}},
        {"only the low seven bits count", {0xFF, 0x80}, 0, {0x7F, 0x00}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(SeptetPacker::Pack(row.Septets, row.Fill), row.Packed);
    }
}

TEST(SeptetPacker, EverySeptetReadsBackAfterAnyFill)
{
    Octets septets;
    // An odd multiplier runs through all 128 septet values before repeating.
    for (unsigned i = 0; i < 160; ++i)
        septets.push_back(static_cast<uint8_t>((i * 37 + 11) & 0x7F));
    for (unsigned fill = 0; fill < 7; ++fill) {
        SCOPED_TRACE(fill);
        const Octets packed = SeptetPacker::Pack(septets, fill);
        // Rounded up to whole octets: 140 without fill, 141 for fills 1 to 6.
        EXPECT_EQ(packed.size(), (fill + 160 * 7 + 7) / 8);
        EXPECT_EQ(packed[0] & ((1u << fill) - 1), 0u) << "fill bits are zero";
        EXPECT_EQ(Unpack(packed, fill, septets.size()), septets);
    }
}

TEST(SeptetPacker, UnpacksWhatTheReadingSideReadsAndStopsWhereTheOctetsEnd)
{
    Octets septets;
    for (std::size_t i = 0; i < 160; ++i)
        septets.push_back(static_cast<uint8_t>((i * 53 + 5) & 0x7F));
    for (unsigned fill = 0; fill < 7; ++fill) {
        SCOPED_TRACE(fill);
        const Octets packed = SeptetPacker::Pack(septets, fill);
        EXPECT_EQ(SeptetPacker::Unpack(packed.data(), packed.size(), fill, septets.size()),
                  Unpack(packed, fill, septets.size()));
        // One octet short: only the septets that it still holds whole.
        const std::size_t whole = ((packed.size() - 1) * 8 - fill) / 7;
        // Still asks for all 160: the result must shorten itself, to 158 septets at fill 0 (1112
        // bits) and 159 at the other fills.
        EXPECT_EQ(SeptetPacker::Unpack(packed.data(), packed.size() - 1, fill, septets.size()),
                  Unpack(packed, fill, whole));
    }
    EXPECT_TRUE(SeptetPacker::Unpack(nullptr, 0, 0, 5).empty());
}

TEST(SeptetPacker, FillBitsBringTheSeptetsToASeptetBoundary)
{
    EXPECT_EQ(SeptetPacker::FillBits(0), 0u);
    // 48 header bits and 1 fill bit make 49, seven whole septets.
    EXPECT_EQ(SeptetPacker::FillBits(6), 1u);  // the concatenation header
    EXPECT_EQ(SeptetPacker::FillBits(7), 0u);
    EXPECT_EQ(SeptetPacker::FillBits(5), 2u);
    EXPECT_EQ(SeptetPacker::FillBits(1), 6u);
    for (std::size_t header = 0; header < 20; ++header)
        EXPECT_EQ((header * 8 + SeptetPacker::FillBits(header)) % 7, 0u) << header;
}

TEST(SeptetPacker, UserDataLengthCountsTheHeaderInSeptets)
{
    EXPECT_EQ(SeptetPacker::UserDataLength(0, 160), 160u);
    // The 6 header octets with their fill take 7 septets, and 7 + 153 = 160.
    EXPECT_EQ(SeptetPacker::UserDataLength(6, 153), 160u);
    EXPECT_EQ(SeptetPacker::UserDataLength(6, 0), 7u);
    EXPECT_EQ(SeptetPacker::UserDataLength(7, 1), 9u);
}

}  // namespace
