#pragma once

#include "encoding/PartCutter.h"
#include "encoding/PartEncoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// One row of a table of cuts into parts: a text, the settings, and what comes out.
struct PartCase {
    const char* Name;
    std::string Text;
    TextSettings Settings;
    std::vector<std::size_t> Lengths;  // bytes of each piece
    bool SevenBit;
    bool Concatenated;
};

inline TextSettings Settings(bool concatenate, bool sevenBit)
{
    TextSettings settings;
    settings.Concatenate = concatenate;
    settings.SevenBit = sevenBit;
    return settings;
}

// The pieces have the expected lengths and coding, hold the text's bytes in order, carry
// their numbers when concatenated, and each encodes into one SMS.
inline void ExpectParts(const PartCase& row)
{
    SCOPED_TRACE(row.Name);
    std::vector<MessagePart> parts;
    ASSERT_TRUE(CutParts(row.Text.c_str(), row.Settings, parts));
    std::vector<std::size_t> lengths;
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const MessagePart& part = parts[i];
        lengths.push_back(part.Text.size());
        joined += part.Text;
        EXPECT_EQ(part.Coding.SevenBit, row.SevenBit) << i;
        EXPECT_EQ(part.Coding.Concatenated(), row.Concatenated) << i;
        if (row.Concatenated) {
            EXPECT_EQ(part.Coding.Count, parts.size()) << i;
            EXPECT_EQ(part.Coding.Number, i + 1) << i;
        }
        std::string pdu;
        EXPECT_TRUE(EncodePart("12", part.Text.c_str(), part.Coding, 1, pdu)) << i;
    }
    EXPECT_EQ(lengths, row.Lengths);
    EXPECT_EQ(joined, row.Text);
}
