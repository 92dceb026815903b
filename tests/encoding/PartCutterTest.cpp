/*
 * Tests how CutParts divides a text under the four combinations of its two settings, concatenation
 * and the 7-bit alphabet. The text and the settings together decide the coding, and the coding
 * decides how much fits into a part: 160 septets alone or 153 behind a header, 70 UTF-16 units
 * alone or 67 behind a header. The table rows run through ExpectParts, which also encodes each
 * part, so a cut that is too long for one SMS fails there as well.
 */
#include "CutExpectation.h"
#include "PartExpectation.h"

#include "encoding/MessageCutter.h"

#include <gtest/gtest.h>

namespace {

const TextSettings Classic = Settings(false, false);
const TextSettings Concatenate = Settings(true, false);
const TextSettings SevenBit = Settings(false, true);
const TextSettings Both = Settings(true, true);

// The default settings give CutMessage's pieces, unchanged.
TEST(CutParts, DefaultSettingsGiveTheClassicPieces)
{
    // The last text alternates a 7-bit character with one outside that alphabet; its 160 bytes
    // give pieces of 70, 70 and 20.
    for (const std::string& text : {std::string("Hi"), Repeat("a", 70), Repeat("a", 71), Repeat("0123456789", 15),
                                    Repeat("a`", 80)}) {
        SCOPED_TRACE(text);
        std::vector<MessagePart> parts;
        ASSERT_TRUE(CutParts(text.c_str(), Classic, parts));
        const std::vector<std::string> pieces = CutMessage(text.c_str());
        ASSERT_EQ(parts.size(), pieces.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].Text, pieces[i]);
            EXPECT_FALSE(parts[i].Coding.SevenBit);
            EXPECT_FALSE(parts[i].Coding.Concatenated());
        }
    }
}

TEST(CutParts, SevenBitTextsCountSeptets)
{
    // Lengths are bytes of text, not septets. The six header octets take 48 bits and so occupy 7
    // septets, which leaves 160 - 7 = 153. An escaped character needs two septets in the same
    // part: after 152 letters only one is left, so the bracket opens the next part, and 76
    // brackets use 152 of the 153.
    const std::string a = "a", bracket = "[";
    const PartCase rows[] = {
        {"160 septets: one SMS", Repeat(a, 160), Both, {160}, true, false},
        {"161 septets: two parts", Repeat(a, 161), Both, {153, 8}, true, true},
        {"153 x 2 septets", Repeat(a, 306), Both, {153, 153}, true, true},
        {"153 x 2 + 1 septets", Repeat(a, 307), Both, {153, 153, 1}, true, true},
        {"300 characters", Repeat("The quick brown fox. ", 15).substr(0, 300), Both, {153, 147}, true, true},
        {"escape and septet stay together", Repeat(a, 152) + bracket + Repeat(a, 10), Both, {152, 11}, true, true},
        {"escaped characters fill a part", Repeat(bracket, 80), Both, {80}, true, false},
        {"escaped characters, parts of 76", Repeat(bracket, 81), Both, {76, 5}, true, true},
        {"escaped character ends one SMS", Repeat(a, 158) + "]", Both, {159}, true, false},
        // Not concatenated: 7-bit pieces of 160 septets, each a message of its own.
        {"separate: 160 septets", Repeat(a, 160), SevenBit, {160}, true, false},
        {"separate: 161 septets", Repeat(a, 161), SevenBit, {160, 1}, true, false},
        {"separate: escape at the limit", Repeat(a, 159) + "~b", SevenBit, {159, 2}, true, false},
        {"separate: 300 characters", Repeat(a, 300), SevenBit, {160, 140}, true, false},
    };
    for (const PartCase& row : rows)
        ExpectParts(row);
}

TEST(CutParts, OtherTextsCountUtf16Units)
{
    // An SMS holds 140 octets; without the 6 of the header, 134 remain, which is 67 units of two
    // octets. A single character outside the alphabet changes the coding of the whole text: 100
    // letters and a grave accent are 101 units, cut as 67 and 34.
    const std::string grave = "`";  // outside the 7-bit alphabet
    const PartCase rows[] = {
        {"70 units: one SMS", Repeat(grave, 70), Concatenate, {70}, false, false},
        {"71 units: two parts", Repeat(grave, 71), Concatenate, {67, 4}, false, true},
        {"67 x 2 units", Repeat(grave, 134), Concatenate, {67, 67}, false, true},
        {"67 x 2 + 1 units", Repeat(grave, 135), Concatenate, {67, 67, 1}, false, true},
        {"7-bit text without Alphabet=1", Repeat("a", 161), Concatenate, {67, 67, 27}, false, true},
        {"one foreign character takes the text to UCS-2", Repeat("a", 100) + grave, Both, {67, 34}, false, true},
        // 7-bit chosen, the text is not 7-bit, not concatenated: the classic pieces.
        {"classic pieces", Repeat("a", 100) + grave, SevenBit, {70, 31}, false, false},
    };
    for (const PartCase& row : rows)
        ExpectParts(row);
}

TEST(CutParts, RefusesMoreThan255Parts)
{
    // The part count and number are single octets, so 255 is the limit. It applies to real parts,
    // not to the sum of septets: 255 * 76 + 1 brackets need 38762 septets, fewer than the 255 *
    // 153 = 39015 available, yet they take 256 parts because each part leaves one septet unused.
    const struct {
        const char* Name;
        std::string Text;
        TextSettings Settings;
        bool Fits;
    } rows[] = {
        {"255 parts of 153 septets", Repeat("a", 255 * 153), Both, true},
        {"one septet more", Repeat("a", 255 * 153 + 1), Both, false},
        {"far too long", Repeat("a", 100000), Both, false},
        {"255 parts of 76 escaped characters", Repeat("[", 255 * 76), Both, true},
        {"one escaped character more", Repeat("[", 255 * 76 + 1), Both, false},
        {"255 parts of 67 units", Repeat("`", 255 * 67), Concatenate, true},
        {"one unit more", Repeat("`", 255 * 67 + 1), Concatenate, false},
        {"7-bit text as UCS-2", Repeat("a", 255 * 67 + 1), Concatenate, false},
        {"not concatenated: no limit", Repeat("a", 256 * 160), SevenBit, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The one element put in beforehand shows whether a refusal touches the result.
        std::vector<MessagePart> parts(1);
        const bool cut = CutParts(row.Text.c_str(), row.Settings, parts);
        EXPECT_EQ(cut, row.Fits);
        if (!row.Fits) {
            EXPECT_EQ(parts.size(), 1u) << "parts untouched";
            continue;
        }
        if (row.Settings.Concatenate) {
            ASSERT_EQ(parts.size(), 255u);
            EXPECT_EQ(parts.back().Coding.Count, 255);
            EXPECT_EQ(parts.back().Coding.Number, 255);
        } else {
            // Without concatenation no number has to fit an octet, so 256 * 160 septets become 256
            // separate messages.
            EXPECT_EQ(parts.size(), 256u);
        }
    }
}

TEST(CutParts, LeavesTheReferenceToTheCaller)
{
    // 200 septets make two parts, of 153 and 47. Both keep reference 0, so a caller that wants
    // another one has to set it in every part of the message before encoding.
    std::vector<MessagePart> parts;
    ASSERT_TRUE(CutParts(Repeat("a", 200).c_str(), Both, parts));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].Coding.Reference, 0);
    EXPECT_EQ(parts[1].Coding.Reference, 0);
}

TEST(CutParts, EmptyOrNullTextGivesNoPiece)
{
    for (const TextSettings& settings : {Classic, Concatenate, SevenBit, Both}) {
        // An empty or null text counts as success with no parts, and it clears what the vector
        // held. The vector gets an element again before the second call so that this call is
        // tested too.
        std::vector<MessagePart> parts(1);
        EXPECT_TRUE(CutParts("", settings, parts));
        EXPECT_TRUE(parts.empty());
        parts.resize(1);
        EXPECT_TRUE(CutParts(nullptr, settings, parts));
        EXPECT_TRUE(parts.empty());
    }
}

}  // namespace
