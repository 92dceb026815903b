/*
 * Tests the cut of a text into classic pieces of at most 70 characters through ExpectCut, which
 * compares lengths, joined bytes and converted code units.
 */
#include "CutExpectation.h"

#include <gtest/gtest.h>

namespace {

TEST(CutMessage, SingleByteTextsGoInPiecesOfSeventy)
{
    const CutCase rows[] = {
        {"empty", "", {}},
        {"1 byte", "a", {1}},
        {"69 bytes", Repeat("a", 69), {69}},
        {"70 bytes", Repeat("a", 70), {70}},
        {"71 bytes", Repeat("a", 71), {70, 1}},
        {"140 bytes", Repeat("a", 140), {70, 70}},
        {"141 bytes", Repeat("a", 141), {70, 70, 1}},
        {"150 bytes", Repeat("0123456789", 15), {70, 70, 10}},
    };
    for (const CutCase& row : rows)
        ExpectCut(row);
}

TEST(CutMessage, PiecesKeepTheirOrder)
{
    // Each piece has its own letter, because pieces of equal letters would hide a wrong order. The
    // text has 141 bytes, cut as 70, 70 and 1.
    const std::string text = Repeat("a", 70) + Repeat("b", 70) + "c";
    const auto pieces = CutMessage(text.c_str());
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], Repeat("a", 70));
    EXPECT_EQ(pieces[1], Repeat("b", 70));
    EXPECT_EQ(pieces[2], "c");
}

TEST(CutMessage, NullTextGivesNoPiece)
{
    EXPECT_TRUE(CutMessage(nullptr).empty());
}

}  // namespace
