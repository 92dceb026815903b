/*
 * Tests the encoder for a plain UCS-2 message and the helpers it is built from. EncodeSMS writes
 * the address with its digits swapped in pairs, then fixed fields, then the text as four
 * hexadecimal digits per unit with its length in front. CmgsLength derives from the finished PDU
 * the octet count without the service centre octet. Characters that are not digits are passed
 * through here, not refused, and a null argument fails without touching the result.
 */
#include "encoding/PduEncoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// AddressField is the part of Pdu that holds the character count, the type (91 or A1) and the
// swapped digits; it is repeated so that a wrong address shows up on its own.
struct EncodeCase {
    const char* Phone;
    int32_t National;
    const char* Text;
    const char* AddressField;
    const char* Pdu;
    int CmgsLength;
};

// The address count is taken after leading plus signs are dropped and before padding: "+123456789"
// counts 09, is padded to "123456789F" and swapped to "21436587F9". "12-34" counts 05 and becomes
// "12-34F", then "213-F4".
const EncodeCase EncodeCases[] = {
    {"+123456789", 1, "Hi", "099121436587F9", "001100099121436587F90008010400480069", 17},
    {"0123", 0, "Hi", "04A11032", "00110004A110320008010400480069", 14},
    {"++12", 1, "A", "029121", "001100029121000801020041", 11},
    {"+", 1, "Hi", "0091", "00110000910008010400480069", 12},
    {"12-34", 1, "Hi", "0591213-F4", "0011000591213-F40008010400480069", 15},
    // Any value but 0 selects the international type; a "+" after the start stays.
    {"12", -7, "A", "029121", "001100029121000801020041", 11},
    {"1+2", 0, "A", "03A1+1F2", "00110003A1+1F2000801020041", 12},
};

TEST(EncodeSMS, BuildsTheSubmitPduOfEachRow)
{
    for (const EncodeCase& row : EncodeCases) {
        SCOPED_TRACE(row.Phone);
        std::string pdu;
        ASSERT_TRUE(EncodeSMS(row.Phone, row.Text, row.National, pdu));
        EXPECT_EQ(pdu, row.Pdu);
        // The address field starts at digit 6, after the three octets 00 11 00.
        EXPECT_EQ(pdu.substr(6, std::string(row.AddressField).size()), row.AddressField);
        EXPECT_EQ(CmgsLength(pdu), row.CmgsLength);
    }
}

TEST(EncodeSMS, SeventySingleByteCharactersFillOneMessage)
{
    std::string pdu;
    ASSERT_TRUE(EncodeSMS("12", std::string(70, 'x').c_str(), 1, pdu));
    const std::string head = "001100029121000801";
    ASSERT_EQ(pdu.substr(0, head.size()), head);
    EXPECT_EQ(pdu.substr(head.size(), 2), "8C");
    const std::string userData = pdu.substr(head.size() + 2);
    EXPECT_EQ(userData.size(), 280u);
    for (std::size_t i = 0; i < userData.size(); i += 4)
        ASSERT_EQ(userData.substr(i, 4), "0078") << "at " << i;
    // 8 octets stand between the service centre octet and the length octet, which adds 1, and 70
    // units of two octets add 140.
    EXPECT_EQ(CmgsLength(pdu), 8 + 1 + 140);
}

TEST(EncodeSMS, EmptyTextGivesNoUserData)
{
    std::string pdu;
    ASSERT_TRUE(EncodeSMS("12", "", 1, pdu));
    EXPECT_EQ(pdu, "00110002912100080100");
    EXPECT_EQ(CmgsLength(pdu), 9);
}

TEST(EncodeSMS, CountsAbove255TakeMoreDigits)
{
    // Counts have at least two hexadecimal digits but are not cut to two. 256 phone digits are
    // written 100, which moves all later fields by one digit, so the end of this PDU is checked
    // from the back.
    std::string pdu;
    ASSERT_TRUE(EncodeSMS(std::string(256, '1').c_str(), "A", 1, pdu));
    EXPECT_EQ(pdu.substr(0, 11), "00110010091");
    EXPECT_EQ(pdu.substr(pdu.size() - 10), "0801020041");

    // 130 code units: TP-UDL 260 is written 104.
    ASSERT_TRUE(EncodeSMS("12", std::string(130, 'a').c_str(), 1, pdu));
    EXPECT_EQ(pdu.substr(0, 24), "001100029121000801104006");
}

TEST(EncodeSMS, NullTextFailsAndLeavesTheResultAlone)
{
    std::string pdu = "before";
    EXPECT_FALSE(EncodeSMS(nullptr, "Hi", 1, pdu));
    EXPECT_FALSE(EncodeSMS("12", nullptr, 1, pdu));
    EXPECT_EQ(pdu, "before");
}

TEST(EncodeSMS, ReplacesFormerContentOnSuccess)
{
    // The old content is longer than the new PDU, so anything left of it would show.
    std::string pdu(500, 'z');
    ASSERT_TRUE(EncodeSMS("12", "A", 1, pdu));
    EXPECT_EQ(pdu, "001100029121000801020041");
}

TEST(SwapDigitPairs, SwapsEveryPairAsBytes)
{
    const struct {
        std::string In, Out;
    } rows[] = {
        {"", ""},
        {"12", "21"},
        {"123456789F", "21436587F9"},
        {"3-F4", "-34F"},
        {std::string("\xC3\xA9", 2), std::string("\xA9\xC3", 2)},
        {"abc", "bac"},  // a last odd character stays
    };
    for (const auto& row : rows)
        EXPECT_EQ(SwapDigitPairs(row.In), row.Out) << row.In;
}

TEST(UnitsToHex, WritesFourDigitsPerUnitWithoutSignExtension)
{
    EXPECT_EQ(UnitsToHex(u""), "");
    EXPECT_EQ(UnitsToHex(std::u16string{0x0000, 0x0041, 0x00E9}), "0000004100E9");
    EXPECT_EQ(UnitsToHex(std::u16string{0x8000, 0xFFFF, 0xD83D, 0xDE00}), "8000FFFFD83DDE00");
}

TEST(TextToUCS2Hex, AsciiIsTheSameOnEveryCodePage)
{
    EXPECT_EQ(TextToUCS2Hex("Hi"), "00480069");
    EXPECT_EQ(TextToUCS2Hex(""), "");
    EXPECT_EQ(TextToUCS2Hex(nullptr), "");
    std::string hex = "before";
    ASSERT_TRUE(TextToUCS2Hex(" ~", hex));
    EXPECT_EQ(hex, "0020007E");
}

TEST(CmgsLength, IsTheOctetsAfterTheServiceCentreLength)
{
    EXPECT_EQ(CmgsLength("00"), 0);
    EXPECT_EQ(CmgsLength("001100"), 2);
    // 299 digits hold 149 whole octets; the odd digit is dropped and the service centre octet
    // subtracted, which gives 148.
    EXPECT_EQ(CmgsLength(std::string(299, '0')), 148);
}

}  // namespace
