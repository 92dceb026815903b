// Expectations of the Windows build, by the ANSI code page the process runs with: 1252
// under Wine by default, 932 (double-byte) with LC_ALL=ja_JP.UTF-8.

#include "CutExpectation.h"
#include "PartExpectation.h"

#include "encoding/AnsiCodePage.h"
#include "encoding/PduEncoder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Skips a test of one code page's expectations in a process that runs another.
#define REQUIRE_CODE_PAGE(cp)                                                                \
    do {                                                                                     \
        if (GetACP() != (cp))                                                                \
            GTEST_SKIP() << "ANSI code page is " << GetACP() << ", these cases need " << (cp); \
    } while (0)

struct HexCase {
    const char* Name;
    const char* Text;
    const char* Hex;
};

void ExpectConversions(const HexCase* rows, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].Name);
        std::string hex;
        ASSERT_TRUE(TextToUCS2Hex(rows[i].Text, hex));
        EXPECT_EQ(hex, rows[i].Hex);
    }
}

// The run registered with a locale expects its code page (MORVIK_EXPECT_ACP); when Wine
// did not take it up, the run is skipped.
TEST(AnsiCodePageOfProcess, IsTheExpectedOne)
{
    std::printf("ANSI code page: %u\n", GetACP());
    RecordProperty("AnsiCodePage", static_cast<int>(GetACP()));
    EXPECT_EQ(AnsiCodePage::Identifier(), GetACP());
    const char* expected = std::getenv("MORVIK_EXPECT_ACP");
    const char* lcAll = std::getenv("LC_ALL");
    if (expected != nullptr && std::strtoul(expected, nullptr, 10) != GetACP())
        GTEST_SKIP() << "ANSI code page is " << GetACP() << ", not " << expected
                     << ": Wine did not take it from LC_ALL=" << (lcAll ? lcAll : "")
                     << " (is that locale installed? localedef -i ja_JP -f UTF-8 ja_JP.UTF-8)";
}

TEST(CodePage1252, ConvertsThroughTheCodePage)
{
    REQUIRE_CODE_PAGE(1252u);
    const HexCase rows[] = {
        {"ascii", "Hi", "00480069"},
        {"euro", "\x80", "20AC"},
        {"y diaeresis", "\x9F", "0178"},
        {"e acute", "\xE9", "00E9"},
        {"y acute", "\xFF", "00FF"},
    };
    ExpectConversions(rows, sizeof rows / sizeof rows[0]);
}

TEST(CodePage1252, EveryByteIsACharacter)
{
    REQUIRE_CODE_PAGE(1252u);
    const CutCase rows[] = {
        {"euro signs", Repeat("\x80", 71), {70, 1}},
        {"high bytes", Repeat("\xE9\xFF", 75), {70, 70, 10}},
    };
    for (const CutCase& row : rows)
        ExpectCut(row);
}

// Parts count the units of the code page's characters: the euro sign and e acute are in the
// 7-bit alphabet, c cedilla is not.
TEST(CodePage1252, PartsCountTheConvertedCharacters)
{
    REQUIRE_CODE_PAGE(1252u);
    const TextSettings both = Settings(true, true);
    const PartCase rows[] = {
        {"euro, an extension character", Repeat("a", 159) + "\x80", both, {153, 7}, true, true},
        {"e acute", Repeat("\xE9", 161), both, {153, 8}, true, true},
        {"c cedilla", Repeat("\xE7", 71), both, {67, 4}, false, true},
    };
    for (const PartCase& row : rows)
        ExpectParts(row);
}

TEST(CodePage932, ConvertsDoubleByteCharacters)
{
    REQUIRE_CODE_PAGE(932u);
    const HexCase rows[] = {
        {"ascii", "Hi", "00480069"},
        {"hiragana a", "\x82\xA0", "3042"},
        {"top bit set", "\x8E\xD2", "8005"},
        {"half-width katakana", "\xB1", "FF71"},
        {"cyrillic", "\x84\x47", "0416"},
        {"mixed", "a\x82\xA0" "b", "006130420062"},
    };
    ExpectConversions(rows, sizeof rows / sizeof rows[0]);
}

TEST(CodePage932, NeverCutsADoubleByteCharacter)
{
    REQUIRE_CODE_PAGE(932u);
    const std::string a = "a", hiragana = "\x82\xA0", equals = "\x81\x81";
    const CutCase rows[] = {
        {"ends at byte 70", Repeat(a, 68) + hiragana + a, {70, 1}},
        {"straddles byte 70", Repeat(a, 69) + hiragana, {69, 2}},
        {"only double-byte", Repeat(hiragana, 36), {70, 2}},
        // 0x81 is lead and trail byte: only a walk from the start finds the boundary.
        {"lead-like trail bytes", a + Repeat(equals, 35), {69, 2}},
        {"lead-like trail bytes, even", Repeat(equals, 35) + a, {70, 1}},
        {"half-width katakana", Repeat("\xB1", 71), {70, 1}},
        {"lone lead byte at the end", Repeat(a, 70) + "\x82", {70, 1}},
    };
    for (const CutCase& row : rows)
        ExpectCut(row);
}

TEST(CodePage932, PartsNeverSplitADoubleByteCharacter)
{
    REQUIRE_CODE_PAGE(932u);
    const std::string hiragana = "\x82\xA0", delta = "\x83\xA2";
    const TextSettings concatenate = Settings(true, false), both = Settings(true, true);
    const PartCase rows[] = {
        {"only double-byte", Repeat(hiragana, 71), concatenate, {134, 8}, false, true},
        {"odd start", "a" + Repeat(hiragana, 70), concatenate, {133, 8}, false, true},
        {"70 double-byte characters: one SMS", Repeat(hiragana, 70), concatenate, {140}, false, false},
        {"greek capital delta is 7-bit", Repeat(delta, 161), both, {306, 16}, true, true},
    };
    for (const PartCase& row : rows)
        ExpectParts(row);
}

struct ReceivedCase {
    const char* Name;
    std::string Utf8;
    std::string Text;
    std::size_t Missing;
};

void ExpectReceived(const ReceivedCase* rows, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].Name);
        std::size_t missing = 99;
        EXPECT_EQ(AnsiCodePage::FromUtf8(rows[i].Utf8.data(), rows[i].Utf8.size(), missing), rows[i].Text);
        EXPECT_EQ(missing, rows[i].Missing);
    }
}

// Received texts come as UTF-8; what the code page lacks becomes '?', a look-alike too.
TEST(CodePage1252, ReceivedTextMarksWhatTheCodePageLacks)
{
    REQUIRE_CODE_PAGE(1252u);
    const ReceivedCase rows[] = {
        {"ascii", "Hi", "Hi", 0},
        {"latin and euro", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80", 0},
        {"a look-alike is no match", "\xC4\x80", "?", 1},  // A with macron, not A
        {"cyrillic", "\xD0\x9F\xD1\x80", "??", 2},
        {"beyond U+FFFF", "a\xF0\x9F\x98\x80", "a?", 1},
        {"a question mark of its own", "?", "?", 0},
        {"ill-formed", "\xFF", "?", 1},
    };
    ExpectReceived(rows, sizeof rows / sizeof rows[0]);
}

TEST(CodePage932, ReceivedTextKeepsDoubleByteCharacters)
{
    REQUIRE_CODE_PAGE(932u);
    const ReceivedCase rows[] = {
        {"hiragana a", "a\xE3\x81\x82", "a\x82\xA0", 0},
        {"e acute", "\xC3\xA9", "?", 1},
        {"beyond U+FFFF", "\xF0\x9F\x98\x80", "?", 1},
    };
    ExpectReceived(rows, sizeof rows / sizeof rows[0]);
}

// A chosen code page replaces the system's for conversion, cut and the replacement check;
// one the system does not know is refused and changes nothing.
TEST(ChosenCodePage, Utf8ReplacesTheSystemsAndUnknownOnesAreRefused)
{
    struct Restore {
        ~Restore() { AnsiCodePage::Select(0); }
    } restore;
    EXPECT_FALSE(AnsiCodePage::Select(12345));
    EXPECT_EQ(GetACP(), AnsiCodePage::Identifier());

    ASSERT_TRUE(AnsiCodePage::Select(65001));
    EXPECT_EQ(65001u, AnsiCodePage::Identifier());
    std::string hex;
    ASSERT_TRUE(TextToUCS2Hex("\xD0\x9F\xD1\x80\xD0\xB8", hex));  // "При" in UTF-8
    EXPECT_EQ("041F04400438", hex);
    EXPECT_EQ(2u, AnsiCodePage::CharLength("\xD0\x9F", 2));
    EXPECT_FALSE(AnsiCodePage::NeedsReplacement("\xD0\x9F\xEF\xBF\xBD", 5));
    EXPECT_TRUE(AnsiCodePage::NeedsReplacement("\xD0", 1));
    EXPECT_TRUE(AnsiCodePage::NeedsReplacement("a\xFF" "b", 3));

    std::size_t missing = 99;
    EXPECT_EQ(AnsiCodePage::FromUtf8("\xD0\x9F\xFF", 3, missing), "\xD0\x9F?");
    EXPECT_EQ(missing, 1u);

    ASSERT_TRUE(AnsiCodePage::Select(0));
    EXPECT_EQ(GetACP(), AnsiCodePage::Identifier());
}

// Code pages with shift states are refused, since a piece cut from the middle of a text
// would convert to other characters.
TEST(ChosenCodePage, ShiftStateCodePagesAreRefused)
{
    struct Restore {
        ~Restore() { AnsiCodePage::Select(0); }
    } restore;
    int known = 0;
    for (uint32_t stateful : {50220u, 50221u, 50222u, 50225u, 50227u, 52936u, 65000u}) {
        SCOPED_TRACE(stateful);
        if (!IsValidCodePage(stateful))
            continue;
        ++known;
        EXPECT_FALSE(AnsiCodePage::Select(stateful));
        EXPECT_EQ(GetACP(), AnsiCodePage::Identifier());
    }
    EXPECT_GT(known, 0) << "the system knows none of them";
}

// GB18030 is cut by its own rule (one, two or four bytes). Wine has no GB18030.
TEST(ChosenCodePage, Gb18030IsCutWhole)
{
    struct Restore {
        ~Restore() { AnsiCodePage::Select(0); }
    } restore;
    if (!IsValidCodePage(54936))
        GTEST_SKIP() << "the system has no GB18030";
    ASSERT_TRUE(AnsiCodePage::Select(54936));
    const HexCase rows[] = {
        {"ASCII", "a", "0061"},
        {"two bytes", "\xD6\xD0", "4E2D"},          // 中
        {"four bytes", "\x81\x30\x81\x30", "0080"},  // U+0080
        {"four bytes beyond the BMP", "\x90\x30\x81\x30", "D800DC00"},
    };
    ExpectConversions(rows, sizeof rows / sizeof rows[0]);
    EXPECT_EQ(2u, AnsiCodePage::CharLength("\xD6\xD0", 2));
    EXPECT_EQ(4u, AnsiCodePage::CharLength("\x81\x30\x81\x30", 4));
    EXPECT_EQ(1u, AnsiCodePage::CharLength("\x81\x30", 2));
    // 69 four-byte characters: every piece ends on a character's end.
    ExpectCut({"four-byte characters", Repeat("\x90\x30\x81\x30", 69), {68, 68, 68, 68, 4}});
}

}  // namespace
