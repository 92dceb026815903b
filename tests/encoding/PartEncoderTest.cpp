/*
 * Tests EncodePart, which turns one piece of text and its PartCoding into the hexadecimal PDU of a
 * single SMS. The coding selects septets or UCS-2 and decides whether a concatenation header goes
 * in front of the text. The first test compares whole PDUs and the length that CmgsLength derives
 * from them; the others look at the capacity of one SMS and at refusals, which must leave the
 * result string as it was.
 */
#include "encoding/PartEncoder.h"

#include "encoding/PduEncoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

PartCoding SevenBit()
{
    PartCoding coding;
    coding.SevenBit = true;
    return coding;
}

PartCoding Part(bool sevenBit, uint8_t reference, uint8_t count, uint8_t number)
{
    PartCoding coding;
    coding.SevenBit = sevenBit;
    coding.Reference = reference;
    coding.Count = count;
    coding.Number = number;
    return coding;
}

TEST(EncodePart, BuildsThePduOfEachCoding)
{
    // "Hi" is septets 48 and 69. Packed from the low bit up, the lowest bit of 69 fills the top of
    // the first octet: 48 + 80 = C8, and the rest is 34. Behind a header the fill bit shifts
    // everything by one, so 48 becomes 90 and 69 has an octet to itself. The length octet is then
    // 7 + 2 = 09, against 6 + 4 = 0A octets for the UCS-2 part.
    const struct {
        const char* Name;
        const char* Phone;
        int32_t National;
        std::string Text;
        PartCoding Coding;
        const char* Pdu;
        int CmgsLength;
    } rows[] = {
        {"default: EncodeSMS's PDU", "+123456789", 1, "Hi", PartCoding{}, "001100099121436587F90008010400480069", 17},
        {"default, national", "0123", 0, "Hi", PartCoding{}, "00110004A110320008010400480069", 14},
        {"7-bit: data coding 00, septets", "+123456789", 1, "Hi", SevenBit(), "001100099121436587F900000102C834", 15},
        {"7-bit, national", "0123", 0, "Hi", SevenBit(), "00110004A11032000001" "02" "C834", 12},
        {"7-bit extension: escape and septet", "+123456789", 1, "[", SevenBit(),
         "001100099121436587F9000001" "02" "1B1E", 15},
        // TP-UDHI in the first octet (51), TP-UDL counts the header's octets.
        {"UCS-2 part", "+123456789", 1, "Hi", Part(false, 0x2A, 2, 1),
         "005100099121436587F9000801" "0A" "0500032A0201" "00480069", 23},
        // TP-UDL counts the header as 7 septets, one fill bit before the first septet.
        {"7-bit part", "+123456789", 1, "Hi", Part(true, 0x2A, 2, 2),
         "005100099121436587F9000001" "09" "0500032A0202" "9069", 21},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string pdu;
        ASSERT_TRUE(EncodePart(row.Phone, row.Text.c_str(), row.Coding, row.National, pdu));
        EXPECT_EQ(pdu, row.Pdu);
        EXPECT_EQ(CmgsLength(pdu), row.CmgsLength);
    }
}

// The default coding encodes any length, as EncodeSMS does; the others refuse what would
// not fit one SMS rather than send a PDU that the network refuses.
TEST(EncodePart, FillsOneSmsAndNoMore)
{
    // The length octet counts septets in 7-bit coding, 153 + 7 = 160 = A0, and octets in UCS-2, 6
    // + 67 * 2 = 140 = 8C. The default coding has no limit here: 71 units give 142 = 8E.
    const struct {
        const char* Name;
        std::string Text;
        PartCoding Coding;
        const char* UserDataLength;  // nullptr: refused
    } rows[] = {
        {"160 septets", std::string(160, 'a'), SevenBit(), "A0"},
        {"161 septets", std::string(161, 'a'), SevenBit(), nullptr},
        {"80 escaped characters", std::string(80, '['), SevenBit(), "A0"},
        {"80 escaped characters and one more", std::string(80, '[') + "a", SevenBit(), nullptr},
        {"7-bit part of 153 septets", std::string(153, 'a'), Part(true, 1, 2, 1), "A0"},
        {"7-bit part of 154 septets", std::string(154, 'a'), Part(true, 1, 2, 1), nullptr},
        {"UCS-2 part of 67 units", std::string(67, 'a'), Part(false, 1, 2, 1), "8C"},
        {"UCS-2 part of 68 units", std::string(68, 'a'), Part(false, 1, 2, 1), nullptr},
        {"default, 71 units", std::string(71, 'a'), PartCoding{}, "8E"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string pdu = "before";
        const bool encoded = EncodePart("12", row.Text.c_str(), row.Coding, 1, pdu);
        if (row.UserDataLength == nullptr) {
            EXPECT_FALSE(encoded);
            EXPECT_EQ(pdu, "before");
            continue;
        }
        ASSERT_TRUE(encoded);
        // With the address "12" the fields before the length octet take 9 octets, or 18 digits,
        // and user data starts at digit 20. Another phone text would move both offsets.
        EXPECT_EQ(pdu.substr(18, 2), row.UserDataLength) << pdu;
        if (row.Coding.SevenBit || row.Coding.Concatenated()) {
            EXPECT_EQ(pdu.size() - 20, 280u) << "140 octets of user data";
        }
    }
}

TEST(EncodePart, RefusesWhatItCannotEncode)
{
    // One string serves all the calls, so the check at the end covers every refusal.
    std::string pdu = "before";
    EXPECT_FALSE(EncodePart("12", "Hello `world`", SevenBit(), 1, pdu)) << "outside the 7-bit alphabet";
    EXPECT_FALSE(EncodePart(nullptr, "Hi", SevenBit(), 1, pdu));
    EXPECT_FALSE(EncodePart("12", nullptr, Part(false, 1, 2, 1), 1, pdu));
    EXPECT_FALSE(EncodePart("12", nullptr, PartCoding{}, 1, pdu));
    EXPECT_EQ(pdu, "before");
}

}  // namespace
