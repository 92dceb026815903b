/*
 * Checks how a COM number becomes a device path: first directly against a temporary settings file,
 * then through the loaded probe library with a file placed beside it.
 */
#include "support/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Probe.h"
#include "TestFiles.h"

namespace {

TEST(DevicePath, DefaultsAndMapping)
{
    TempDir dir;
    const std::string path = dir.File("Morvik.ini");
    WriteFile(path, "[Devices]\nCOM3=/dev/pts/9\ncom32 = /dev/ttyUSB1 \n[Port]\nCOM4=/dev/wrong\n");
    struct Case {
        int com;
        const char* expected;
    };
    // COM4 stands under [Port] only, so it keeps its default. COMn defaults to ttyS(n-1), and the
    // numbers outside 1 to 32 give an empty path.
    const Case cases[] = {
        {1, "/dev/ttyS0"}, {3, "/dev/pts/9"}, {4, "/dev/ttyS3"}, {32, "/dev/ttyUSB1"},
        {0, ""},           {33, ""},          {-1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com);
        EXPECT_EQ(SettingsFile::DevicePath(c.com, path.c_str()), c.expected);
    }
    EXPECT_EQ(SettingsFile::DevicePath(2, dir.File("absent.ini").c_str()), "/dev/ttyS1");
}

TEST(DevicePath, ReadFromTheSettingsBesideTheLibrary)
{
    ASSERT_TRUE(Probe::Load());
    const std::string beside = Probe::ProgramDirectory() + "/probe/Morvik.ini";
    EXPECT_EQ(Probe::DevicePath(5), "/dev/ttyS4");
    WriteFile(beside, "[Devices]\nCOM5=/tmp/morvik-pty-5\n");
    EXPECT_EQ(Probe::DevicePath(5), "/tmp/morvik-pty-5");
    // A leftover file would make the default check above fail on the next run.
    std::filesystem::remove(beside);
}

}  // namespace
