/*
 * Pins down the conversion between text and the septets of a 7-bit message, in both directions.
 * ToSeptets writes one septet for a character of the basic table and two, 0x1B and a second one,
 * for a character of the extension table. FromSeptets goes back the other way and also copes with
 * malformed escapes. SeptetCount gives the cost of a single code point, with 0 for one that cannot
 * be written.
 */
#include "encoding/GsmAlphabet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Septets = std::vector<uint8_t>;

TEST(GsmAlphabet, MapsCharactersToTheirSeptets)
{
    const struct {
        const char* Name;
        std::u16string Text;
        Septets Expected;
    } rows[] = {
        {"ascii letters and digits", u"Az09", {0x41, 0x7A, 0x30, 0x39}},
        {"ascii moved from their code", u"@$_", {0x00, 0x02, 0x11}},
        {"line feed and carriage return", u"\n\r", {0x0A, 0x0D}},
        {"latin-1 in the alphabet", u"\u00A3\u00A5\u00E8\u00E9\u00C7\u00D8\u00C5\u00E0",
         {0x01, 0x03, 0x04, 0x05, 0x09, 0x0B, 0x0E, 0x7F}},
        {"more latin-1", u"\u00A4\u00A1\u00C4\u00D6\u00D1\u00DC\u00A7\u00BF\u00DF\u00C9",
         {0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x1E, 0x1F}},
        {"greek capitals", u"\u0394\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E",
         {0x10, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A}},
        {"every extension character", u"\f^{}\\[~]|\u20AC",
         {0x1B, 0x0A, 0x1B, 0x14, 0x1B, 0x28, 0x1B, 0x29, 0x1B, 0x2F, 0x1B, 0x3C, 0x1B, 0x3D, 0x1B, 0x3E,
          0x1B, 0x40, 0x1B, 0x65}},
        {"empty", u"", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Septets septets;
        ASSERT_TRUE(GsmAlphabet::ToSeptets(row.Text, septets));
        EXPECT_EQ(septets, row.Expected);
    }
}

TEST(GsmAlphabet, CountsOneSeptetOrTwoWithTheEscape)
{
    // The count is 1 for the basic table, whatever the character's own code (U+00E0 is septet 7F),
    // and 2 where the escape comes first, as for U+20AC, written 1B 65.
    EXPECT_EQ(GsmAlphabet::SeptetCount(U'a'), 1);
    EXPECT_EQ(GsmAlphabet::SeptetCount(U'@'), 1);
    EXPECT_EQ(GsmAlphabet::SeptetCount(0x00E0), 1);
    EXPECT_EQ(GsmAlphabet::SeptetCount(U'['), 2);
    EXPECT_EQ(GsmAlphabet::SeptetCount(0x20AC), 2);
    EXPECT_EQ(GsmAlphabet::SeptetCount(0x000C), 2);
}

// What looks close to the alphabet but is not in it goes as UCS-2.
TEST(GsmAlphabet, RefusesCharactersOutsideIt)
{
    const struct {
        const char* Name;
        char32_t Character;
    } rows[] = {
        {"grave accent", U'`'},
        {"c cedilla, small", 0x00E7},
        {"no-break space (where the escape stands)", 0x00A0},
        {"nul", 0x0000},
        {"tab", 0x0009},
        {"greek small alpha", 0x03B1},
        {"cyrillic", 0x0416},
        {"cjk", 0x65E5},
        {"replacement character", 0xFFFD},
        {"high surrogate", 0xD83D},
        {"low surrogate", 0xDE00},
        {"emoji", 0x1F600},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(GsmAlphabet::SeptetCount(row.Character), 0);
    }
}

TEST(GsmAlphabet, ReadsReceivedSeptetsAsAPhoneShowsThem)
{
    // A bad escape never fails the reading. Before a septet without an extension entry it vanishes
    // (1B 41 42 reads "AB"), at the end it becomes a space, and two in a row become a single space
    // together.
    const struct {
        const char* Name;
        Septets Received;
        std::u16string Text;
    } rows[] = {
        {"default alphabet", {0x00, 0x01, 0x41, 0x7A, 0x11, 0x10, 0x7F}, u"@\u00A3Az_\u0394\u00E0"},
        {"extension table", {0x1B, 0x65, 0x1B, 0x28, 0x1B, 0x29, 0x1B, 0x3C, 0x1B, 0x0A}, u"\u20AC{}[\f"},
        {"escape before a septet the table lacks", {0x1B, 0x41, 0x42}, u"AB"},
        {"escape at the end", {0x41, 0x1B}, u"A "},
        {"two escapes", {0x1B, 0x1B, 0x41}, u" A"},
        {"nothing", {}, u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(GsmAlphabet::FromSeptets(row.Received), row.Text);
    }
}

TEST(GsmAlphabet, ReadsBackEveryTextItWrites)
{
    const std::u16string text = u"Hello [world] \u20AC5 ~ |x| \u00C5\u00E6 {\\} ^\f";
    Septets septets;
    ASSERT_TRUE(GsmAlphabet::ToSeptets(text, septets));
    EXPECT_EQ(GsmAlphabet::FromSeptets(septets), text);
}

TEST(GsmAlphabet, OneForeignCharacterRefusesTheWholeText)
{
    // The septet 0x55 is a marker: a refusal must leave the result as it was. The first text fails
    // only at its seventh character, so septets found before that must not show up in the result.
    Septets septets = {0x55};
    EXPECT_FALSE(GsmAlphabet::ToSeptets(u"Hello `world`", septets));
    EXPECT_FALSE(GsmAlphabet::ToSeptets(u"Hi \U0001F600", septets));
    EXPECT_EQ(septets, Septets{0x55});
}

}  // namespace
