/*
 * Runs LineSettings::Parse over a table of setting texts, one test for each row. A row gives the
 * text, whether it must be accepted and, if so, the values it must yield.
 */
#include "serial/LineSettings.h"

#include <gtest/gtest.h>

namespace {

struct SettingsCase {
    const char* Text;
    bool Accepted;
    int32_t Baud;
    char Parity;
    int32_t DataBits;
    int32_t StopBits;
};

// The accepted rows show that keys and the parity letter may be in either case, that several
// blanks may separate words and that a baud rate of 0 passes. The refused ones bound the ranges
// (data bits 4 and 9, stop bits 0 and 3) and cover a missing word and an unknown extra one.
const SettingsCase SettingsCases[] = {
    {"baud=9600 parity=N data=8 stop=1", true, 9600, 'N', 8, 1},
    {"baud=115200 parity=e data=7 stop=2", true, 115200, 'E', 7, 2},
    {"BAUD=300  Parity=O   DATA=5 Stop=1", true, 300, 'O', 5, 1},
    {"baud=12345 parity=M data=6 stop=1", true, 12345, 'M', 6, 1},
    {"baud=0 parity=S data=8 stop=1", true, 0, 'S', 8, 1},
    {"baud=9600 parity=N data=9 stop=1", false, 0, 0, 0, 0},
    {"baud=9600 parity=N data=4 stop=1", false, 0, 0, 0, 0},
    {"baud=9600 parity=X data=8 stop=1", false, 0, 0, 0, 0},
    {"baud=9600 parity= data=8 stop=1", false, 0, 0, 0, 0},
    {"baud=9600 parity=N data=8 stop=3", false, 0, 0, 0, 0},
    {"baud=9600 parity=N data=8 stop=0", false, 0, 0, 0, 0},
    {"baud=-9600 parity=N data=8 stop=1", false, 0, 0, 0, 0},
    {"baud=1234567890 parity=N data=8 stop=1", false, 0, 0, 0, 0},
    {"baud=9600 parity=N data=8", false, 0, 0, 0, 0},
    {"baud=9600 parity=N data=8 stop=1 speed=2", false, 0, 0, 0, 0},
    {"", false, 0, 0, 0, 0},
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << '"' << c.Text << '"'; }

class LineSettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LineSettingsTable, ParsesWhatTheWindowsParserAccepts)
{
    const SettingsCase& c = GetParam();
    SCOPED_TRACE(c.Text);
    LineSettings settings;
    ASSERT_EQ(settings.Parse(c.Text), c.Accepted);
    // A refused row holds zeros that only fill the table, so they are not compared.
    if (!c.Accepted)
        return;
    EXPECT_EQ(settings.Baud, c.Baud);
    EXPECT_EQ(settings.Parity, c.Parity);
    EXPECT_EQ(settings.DataBits, c.DataBits);
    EXPECT_EQ(settings.StopBits, c.StopBits);
}

INSTANTIATE_TEST_SUITE_P(Texts, LineSettingsTable, ::testing::ValuesIn(SettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             // Test names may hold only letters, digits and underscores, so a row
                             // is named by its index and not by its text.
                             return "Case" + std::to_string(info.index);
                         });

}  // namespace
