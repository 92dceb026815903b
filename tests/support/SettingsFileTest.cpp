/*
 * Pins down how settings files are read, using small files written to a temporary directory.
 * Integer cases run through two readers that must agree, and the layout cases compare the texts of
 * both as well. ReadNumber is checked apart, since it refuses input that ReadInt would convert in
 * part.
 */
#include "support/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestFiles.h"
#include "support/ProfileReader.h"

namespace {

// Each case is checked through SettingsFile (which reads the file itself on Windows) and
// through ProfileReader::Find, so both keep the same rules.
int32_t BothReaders(const std::string& path, const char* section, const char* key, int32_t defaultValue)
{
    int32_t settings = SettingsFile::ReadInt(section, key, defaultValue, path.c_str());
    std::string value;
    // Find reports whether the key exists. ToInt still gets the default, because an empty value is
    // found yet counts as missing for a number.
    int32_t own = ProfileReader::Find(path.c_str(), section, key, value) ? ProfileReader::ToInt(value, defaultValue)
                                                                           : defaultValue;
    // A difference is recorded without ending the test, and the SettingsFile result goes on to the
    // caller's own comparison.
    EXPECT_EQ(settings, own) << "the two readers differ";
    return settings;
}

class SettingsFileTest : public ::testing::Test {
protected:
    TempDir Dir;
    // Must stay below Dir: members are built in order of declaration, and this one calls Dir.File.
    std::string Path = Dir.File("Morvik.ini");
};

TEST_F(SettingsFileTest, IntegersWithTheirDefaults)
{
    WriteFile(Path,
              "[Port]\r\nbaud=19200\r\nparity=2\r\n"
              "[OutputInfoToFile]\r\nToFile=1\r\nOverride=0\r\n");
    struct Case {
        const char* section;
        const char* key;
        int32_t defaultValue;
        int32_t expected;
    };
    // Where a key exists, its default differs from the stored value, so a failed lookup cannot
    // pass as a hit.
    const Case cases[] = {
        {"Port", "baud", 9600, 19200},
        {"PORT", "Baud", 9600, 19200},
        {"port", "BAUD", 9600, 19200},
        {"Port", "parity", 0, 2},
        {"Port", "databit", 8, 8},               // missing key
        {"Port", "stopbit", 1, 1},               // missing key
        {"Serial", "baud", 9600, 9600},          // missing section
        {"OutputInfoToFile", "baud", 77, 77},    // the key of another section
        {"outputinfotofile", "override", 1, 0},
        {"OutputInfoToFile", "ToFile", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(BothReaders(Path, c.section, c.key, c.defaultValue), c.expected);
    }
}

TEST_F(SettingsFileTest, MissingFileGivesEveryDefault)
{
    // An absent file, an absent directory and an empty path must behave alike: no error, just the
    // caller's default.
    for (const std::string& path : {Dir.File("absent.ini"), Dir.File("no-dir") + "/Morvik.ini", std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(BothReaders(path, "Port", "baud", 9600), 9600);
        EXPECT_EQ(BothReaders(path, "OutputInfoToFile", "Override", 1), 1);
        EXPECT_EQ(SettingsFile::ReadText("Devices", "COM1", "fallback", path.c_str()), "fallback");
    }
}

TEST_F(SettingsFileTest, BlanksAroundNamesAndValuesDoNotCount)
{
    WriteFile(Path,
              "; the serial line\n"
              "  [Port]  \n"
              "  baud  =  4800  \n"
              "\tparity\t=\t1\t\n"
              "\n"
              "databit=7\n"
              "[Other]\n"
              "stopbit=2\n");
    EXPECT_EQ(BothReaders(Path, "Port", "baud", 9600), 4800);
    EXPECT_EQ(BothReaders(Path, "Port", "parity", 0), 1);
    EXPECT_EQ(BothReaders(Path, "Port", "databit", 8), 7);
    // stopbit stands under [Other] alone, so the search has to end at that header and give 1, not
    // 2.
    EXPECT_EQ(BothReaders(Path, "Port", "stopbit", 1), 1);
    EXPECT_EQ(SettingsFile::ReadText("Port", "baud", "", Path.c_str()), "4800");
}

TEST_F(SettingsFileTest, ValuesThatAreNotPlainNumbers)
{
    struct Case {
        const char* value;
        int32_t expected;  // with the default 55
    };
    // A value that is present but does not start as a number gives 0, not the default: "abc" is 0
    // while "" is 55. The sign is taken before the prefix, so "-0xff" is -255. The result keeps 32
    // bits: 4294967295 becomes -1 as signed, and 4294967296 wraps to 0.
    const Case cases[] = {
        {"", 55},            // an empty value counts as missing
        {"42", 42},
        {"-5", -5},
        {"+7", 7},
        {"12abc", 12},       // digits up to the first other character
        {"9600 ; fast", 9600},
        {"abc", 0},
        {"007", 7},          // a leading zero alone is no prefix
        {"0x10", 16},        // the prefixes of the Windows reader
        {"-0xff", -255},
        {"0xFF", 255},
        {"0XFF", 0},         // upper-case prefixes are none
        {"0B1", 0},
        {"0O7", 0},
        {"0o17", 15},
        {"0b101", 5},
        {"0x1g", 1},
        {"0x", 0},
        {"- 5", 0},
        {"4294967295", -1},  // the reader's unsigned value, stored as signed
        {"4294967296", 0},
        {"--5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        WriteFile(Path, std::string("[Port]\r\nbaud=") + c.value + "\r\n");
        EXPECT_EQ(BothReaders(Path, "Port", "baud", 55), c.expected);
    }
}

TEST_F(SettingsFileTest, LayoutOfTheFile)
{
    // Number and text are expected separately because they can part ways: an empty value gives the
    // number's default 55 but the text "".
    struct Case {
        const char* name;
        const char* file;
        int32_t baud;      // ReadInt of Port/baud, default 55
        const char* text;  // ReadText of Port/baud, default "none"
    };
    // Only the first section of a name is searched, so baud=2 under the second [Port] is not
    // found. A matching pair of quotes is removed while the blanks inside stay in the text; the
    // number reader skips them, which gives " 16 " and 16. A lone quote mark stays and makes the
    // number 0. The line is split at its first equals sign, so "baud==11" leaves "=11".
    const Case cases[] = {
        {"repeated key", "[Port]\nbaud=1200\nBAUD=2400\n", 1200, "1200"},
        {"repeated section", "[Port]\nparity=1\n[Other]\n[Port]\nbaud=2\n", 55, "none"},
        {"blanks inside brackets", "[ Port ]\nbaud=3\n", 3, "3"},
        {"text after the bracket", "[Port] old\nbaud=6\n", 6, "6"},
        {"no closing bracket", "[Port\nbaud=4\n", 55, "none"},
        {"key without value", "[Port]\nbaud\n", 55, "none"},
        {"empty value", "[Port]\nbaud=\n", 55, ""},
        {"double quotes", "[Port]\nbaud=\" 16 \"\n", 16, " 16 "},
        {"single quotes", "[Port]\nbaud='78'\n", 78, "78"},
        {"one quote", "[Port]\nbaud=\"17\n", 0, "\"17"},
        {"comment line", "[Port]\n;baud=5\n", 55, "none"},
        {"comment after value", "[Port]\nbaud = 9 ; fast\n", 9, "9 ; fast"},
        {"key before any section", "baud=7\n[Port]\n", 55, "none"},
        {"CR alone ends a line", "[Port]\r\rbaud=15\r\n", 15, "15"},
        {"byte-order mark", "\xEF\xBB\xBF[Port]\nbaud=10\n", 10, "10"},
        {"second equals sign", "[Port]\nbaud==11\n", 0, "=11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path, c.file);
        EXPECT_EQ(BothReaders(Path, "Port", "baud", 55), c.baud);
        EXPECT_EQ(SettingsFile::ReadText("Port", "baud", "none", Path.c_str()), c.text);
        std::string own;
        EXPECT_EQ(ProfileReader::Find(Path.c_str(), "Port", "baud", own) ? own : "none", c.text);
    }
}

// The keys of [Engine] and [Text] take plain decimal numbers only: a word, a sign, a base or
// a number beyond the key's values keeps the default (ReadInt would read most of these as 0,
// or wrap them).
TEST_F(SettingsFileTest, LaterKeysTakePlainNumbersOnly)
{
    struct Case {
        const char* value;  // nullptr: no such key
        uint32_t highest;
        uint32_t expected;
    };
    // The default 7 lies above the highest value 1, so in those cases it cannot be mistaken for an
    // accepted number. "2" with highest 1 gives 7: too large a value is refused, not lowered to
    // the limit.
    const Case cases[] = {
        {"0", 1, 0},
        {"1", 1, 1},
        {"  1\t", 1, 1},
        {"0 ; fast", 1, 0},
        {"\"0\"", 1, 0},
        {"65001", UINT32_MAX, 65001},
        {"4294967295", UINT32_MAX, 4294967295u},
        {nullptr, 1, 7},
        {"", 1, 7},
        {"classic", 1, 7},
        {"on", 1, 7},
        {"true", 1, 7},
        {"yes", 1, 7},
        {"-0", 1, 7},
        {"+1", 1, 7},
        {"0x1", 1, 7},
        {"1a", 1, 7},
        {"1 2", 1, 7},
        {"2", 1, 7},
        {"4294967296", UINT32_MAX, 7},
        {"99999999999999999999", UINT32_MAX, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "no key");
        // The other key keeps [Engine] present, so the case without a value tests a missing key
        // and not a missing section.
        WriteFile(Path, std::string("[Engine]\r\nOther=1\r\n") +
                            (c.value != nullptr ? std::string("Pacing=") + c.value + "\r\n" : std::string()));
        EXPECT_EQ(SettingsFile::ReadNumber("engine", "PACING", 7, c.highest, Path.c_str()), c.expected);
    }
}

TEST_F(SettingsFileTest, TextsWithTheirDefaults)
{
    WriteFile(Path, "[Devices]\r\nCOM1=/dev/pts/7\r\ncom2 =  /dev/ttyUSB0  \r\n");
    EXPECT_EQ(SettingsFile::ReadText("Devices", "COM1", "x", Path.c_str()), "/dev/pts/7");
    // Names match in any letter case and the blanks around the path are dropped, but the path
    // keeps its own case.
    EXPECT_EQ(SettingsFile::ReadText("DEVICES", "Com2", "x", Path.c_str()), "/dev/ttyUSB0");
    EXPECT_EQ(SettingsFile::ReadText("Devices", "COM3", "/dev/ttyS2", Path.c_str()), "/dev/ttyS2");
}

}  // namespace
