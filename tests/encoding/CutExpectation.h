#pragma once

#include "encoding/MessageCutter.h"
#include "encoding/PduEncoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// One row of a cut table: a text and the byte lengths of its pieces, in order.
struct CutCase {
    const char* Name;
    std::string Text;
    std::vector<std::size_t> Lengths;
};

inline std::string Repeat(const std::string& part, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

// The pieces have the expected lengths, hold the text's bytes in order, and convert to the
// same code units as the whole text: no character is split between two pieces.
inline void ExpectCut(const CutCase& row)
{
    SCOPED_TRACE(row.Name);
    const std::vector<std::string> pieces = CutMessage(row.Text.c_str());
    std::vector<std::size_t> lengths;
    std::string joined, joinedHex;
    for (const std::string& piece : pieces) {
        lengths.push_back(piece.size());
        joined += piece;
        joinedHex += TextToUCS2Hex(piece.c_str());
    }
    EXPECT_EQ(lengths, row.Lengths);
    EXPECT_EQ(joined, row.Text);
    EXPECT_EQ(joinedHex, TextToUCS2Hex(row.Text.c_str()));
}
