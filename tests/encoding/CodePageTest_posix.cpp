// Expectations of the Linux build, where texts are UTF-8.

#include "CutExpectation.h"
#include "PartExpectation.h"

#include "encoding/AnsiCodePage.h"
#include "encoding/PduEncoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char Euro[] = "\xE2\x82\xAC";          // U+20AC, three bytes
const char Grin[] = "\xF0\x9F\x98\x80";      // U+1F600, four bytes

TEST(Utf8CodePage, IsCodePage65001)
{
    EXPECT_EQ(AnsiCodePage::Identifier(), 65001u);
}

// Each UTF-16 unit is four hex digits. An ill-formed run gives one FFFD for as long as it could
// still have begun a character: E2 82 is a valid start and gives one, while C0 can never start a
// character, so C0 AF gives two. In E0 80 AF the 80 may not follow E0, hence three. Literals such
// as "a\x80" "b" are split because the hex escape would otherwise take the b as another digit.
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

// FF and FE each become FFFD, so the user data is two units, four bytes, which is the 04 just
// before it. The number 12 appears as 21 because a PDU swaps the digits of each pair.
TEST(Utf8CodePage, InvalidBytesStillEncode)
{
    std::string pdu;
    ASSERT_TRUE(EncodeSMS("12", "\xFF\xFE", 1, pdu));
    EXPECT_EQ(pdu, "00110002912100080104FFFDFFFD");
}

TEST(Utf8CodePage, CutsAtCharacterBoundaries)
{
    const std::string a = "a";
    // The expected numbers are piece lengths in bytes, at most 70 each. In the second row the euro
    // takes bytes 69 to 71 and would cross the limit, so the first piece stops at 68 and the rest
    // is 3 + 1 = 4. Ill-formed bytes follow the same rule: a stray byte counts as a character of
    // its own, but the cut-off E2 82 stays together, giving 69 and then 2 + 3 = 5.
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

// Parts count UTF-16 units or septets, and never split a character: a surrogate pair stays
// whole, an extension character stays with its escape.
TEST(Utf8CodePage, PartsKeepCharactersWhole)
{
    const std::string a = "a", b = "b";
    const TextSettings concatenate = Settings(true, false), both = Settings(true, true);
    // Lengths are in bytes although the limits are 67 units or 153 septets a part. With 66
    // letters, the emoji's two units would make 68, so it moves on: 66, then 4 + 10 = 14 bytes.
    // The euro costs two septets, so 159 + 2 = 161 no longer fits one message of 160; the parts
    // hold 153 letters, then 6 letters and three bytes of euro. An e acute is one septet but two
    // bytes, hence 306.
    const PartCase rows[] = {
        {"emoji across the part boundary", Repeat(a, 66) + Grin + Repeat(b, 10), concatenate, {66, 14}, false, true},
        {"emoji ends the part", Repeat(a, 65) + Grin + Repeat(b, 10), concatenate, {69, 10}, false, true},
        {"emoji in 7-bit mode", Repeat(a, 100) + Grin, both, {67, 37}, false, true},
        {"euro, an extension character", Repeat(a, 159) + Euro, both, {153, 9}, true, true},
        {"latin-1 of the alphabet", Repeat("\xC3\xA9", 161), both, {306, 16}, true, true},
        {"cyrillic", Repeat("\xD0\x96", 71), both, {134, 8}, false, true},
        {"70 cjk characters: one SMS", Repeat("\xE6\x97\xA5", 70), concatenate, {210}, false, false},
        {"invalid bytes: one unit each", Repeat("\xFF", 71), concatenate, {67, 4}, false, true},
    };
    for (const PartCase& row : rows)
        ExpectParts(row);
}

// Which texts convert with replacement characters: ill-formed UTF-8, but not a U+FFFD that
// the text spells itself. A chosen code page changes nothing here.
TEST(Utf8CodePage, ReceivedTextStaysAsItIsButForIllFormedBytes)
{
    const struct {
        const char* Name;
        std::string Utf8;
        std::string Text;
        std::size_t Missing;
    } rows[] = {
        {"ascii", "Hi", "Hi", 0},
        {"every length", std::string("\xC3\xA9") + Euro + Grin, std::string("\xC3\xA9") + Euro + Grin, 0},
        {"a spelled replacement character", "\xEF\xBF\xBD", "\xEF\xBF\xBD", 0},
        {"ill-formed", "a\xFF" "b\xE2\x82", "a?b?", 2},
        {"nul inside", std::string("a\0b", 3), std::string("a\0b", 3), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Starts at a value no row expects, so a call that leaves the count unset fails the test.
        std::size_t missing = 99;
        EXPECT_EQ(AnsiCodePage::FromUtf8(row.Utf8.data(), row.Utf8.size(), missing), row.Text);
        EXPECT_EQ(missing, row.Missing);
    }
}

TEST(Utf8CodePage, TellsTextsThatNeedReplacement)
{
    // The last two replaced rows have the bit pattern of lead and continuation bytes, yet are
    // ill-formed: one encodes a surrogate, the other is overlong. A check of the byte pattern
    // alone would let them through.
    struct Case {
        std::string text;
        bool replaced;
    };
    const Case cases[] = {
        {"plain", false}, {"\xC3\xA9t\xC3\xA9", false}, {"\xEF\xBF\xBD", false}, {"\xF0\x9F\x98\x80", false},
        {"\xC3", true},  {"a\xFF" "b", true},                {"\xED\xA0\x80", true}, {"\xC0\xAF", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.replaced, AnsiCodePage::NeedsReplacement(c.text.data(), c.text.size())) << c.text;
    // Selecting another code page reports success here, but the identifier stays 65001.
    EXPECT_TRUE(AnsiCodePage::Select(1251));
    EXPECT_EQ(65001u, AnsiCodePage::Identifier());
}

}  // namespace
