// Expectations of the Linux build, where texts are UTF-8.

#include "CutExpectation.h"

#include "encoding/AnsiCodePage.h"
#include "encoding/PduEncoder.h"

#include <gtest/gtest.h>

namespace {

const char Euro[] = "\xE2\x82\xAC";          // U+20AC, three bytes
const char Grin[] = "\xF0\x9F\x98\x80";      // U+1F600, four bytes

TEST(Utf8CodePage, IsCodePage65001)
{
    EXPECT_EQ(AnsiCodePage::Identifier(), 65001u);
}

TEST(Utf8CodePage, ConvertsToUtf16CodeUnits)
{
    const struct {
        const char* Name;
        const char* Text;
        const char* Hex;
    } rows[] = {
        {"ascii", "Hi", "00480069"},
        {"two bytes", "\xC3\xA9", "00E9"},
        {"three bytes", Euro, "20AC"},
        {"top bit set", "\xEF\xBC\xA1", "FF21"},
        {"beyond U+FFFF", Grin, "D83DDE00"},
        {"highest", "\xF4\x8F\xBF\xBF", "DBFFDFFF"},
        {"stray byte", "\xFF", "FFFD"},
        {"stray continuation", "a\x80" "b", "0061FFFD0062"},
        {"cut off at the end", "a\xE2\x82", "0061FFFD"},
        {"cut off before ascii", "\xE2\x82" "a", "FFFD0061"},
        {"cut off before a lead", "\xF0\x9F\xC3\xA9", "FFFD00E9"},
        {"overlong", "\xC0\xAF", "FFFDFFFD"},
        {"overlong three", "\xE0\x80\xAF", "FFFDFFFDFFFD"},
        {"surrogate", "\xED\xA0\x80", "FFFDFFFDFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "FFFDFFFDFFFDFFFD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string hex;
        ASSERT_TRUE(TextToUCS2Hex(row.Text, hex));
        EXPECT_EQ(hex, row.Hex);
    }
}

TEST(Utf8CodePage, InvalidBytesStillEncode)
{
    std::string pdu;
    ASSERT_TRUE(EncodeSMS("12", "\xFF\xFE", 1, pdu));
    EXPECT_EQ(pdu, "00110002912100080104FFFDFFFD");
}

TEST(Utf8CodePage, CutsAtCharacterBoundaries)
{
    const std::string a = "a";
    const CutCase rows[] = {
        {"euro ends at byte 70", Repeat(a, 67) + Euro + "b", {70, 1}},
        {"euro straddles byte 70", Repeat(a, 68) + Euro + "b", {68, 4}},
        {"euro starts at byte 70", Repeat(a, 69) + Euro, {69, 3}},
        {"euro after byte 70", Repeat(a, 70) + Euro, {70, 3}},
        {"only euros", Repeat(Euro, 24), {69, 3}},
        {"emoji straddles byte 70", Repeat(a, 67) + Grin, {67, 4}},
        {"only emoji", Repeat(Grin, 20), {68, 12}},
        {"two-byte letters", Repeat("\xD0\x96", 36), {70, 2}},
        {"odd start, two-byte letters", a + Repeat("\xD0\x96", 35), {69, 2}},
        {"invalid bytes", Repeat("\xFF", 100), {70, 30}},
        {"continuation bytes", Repeat("\x80", 71), {70, 1}},
        {"cut-off sequence at byte 70", Repeat(a, 69) + "\xE2\x82" + "xyz", {69, 5}},
    };
    for (const CutCase& row : rows)
        ExpectCut(row);
}

}  // namespace
