/*
 * Checks the six header octets of a concatenated part: 05 00 03, then reference, count and number
 * in one octet each, up to 255.
 */
#include "encoding/ConcatHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ConcatHeader, IsElementZeroWithReferenceCountAndNumber)
{
    using Octets = std::vector<uint8_t>;
    EXPECT_EQ(ConcatHeader::Build(0x2A, 3, 1), (Octets{0x05, 0x00, 0x03, 0x2A, 0x03, 0x01}));
    EXPECT_EQ(ConcatHeader::Build(0, 255, 255), (Octets{0x05, 0x00, 0x03, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(ConcatHeader::Build(255, 2, 2).size(), ConcatHeader::Octets);
}

}  // namespace
