/*
 * Checks that the support code finds its directory, settings and log beside the module that
 * contains it, whether that is the test program or the loaded probe. The fixture moves the current
 * directory to an empty temporary one, so a lookup relative to it would give a different answer.
 */
#include "support/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Probe.h"
#include "TestFiles.h"

namespace {

// Runs a test in another current directory and comes back.
class ElsewhereTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Before = std::filesystem::current_path();
        std::filesystem::current_path(Dir.Path());
    }
    // Runs before Dir is destroyed, because Windows does not remove a directory that is a
    // process's current one.
    void TearDown() override { std::filesystem::current_path(Before); }

    TempDir Dir;
    std::filesystem::path Before;
};

TEST_F(ElsewhereTest, CodeInTheProgramFindsTheProgramsDirectory)
{
    const std::string program = Probe::ProgramDirectory();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(SettingsFile::ModuleDirectory(), program);
    EXPECT_EQ(SettingsFile::SettingsPath(), program + Probe::Separator() + "Morvik.ini");
    EXPECT_EQ(SettingsFile::LogPath(), program + Probe::Separator() + "MorvikOut.txt");
}

TEST_F(ElsewhereTest, CodeInALibraryFindsTheLibrarysDirectoryAndSettings)
{
    ASSERT_TRUE(Probe::Load());
    const std::string library = Probe::ProgramDirectory() + Probe::Separator() + "probe";
    EXPECT_EQ(Probe::Text("ProbeModuleDirectory"), library);
    EXPECT_EQ(Probe::Text("ProbeSettingsPath"), library + Probe::Separator() + "Morvik.ini");
    EXPECT_EQ(Probe::Text("ProbeLogPath"), library + Probe::Separator() + "MorvikOut.txt");

    // A settings file in the current directory is not the library's.
    WriteFile(Dir.File("Morvik.ini"), "[Port]\r\nbaud=1200\r\n");
    EXPECT_EQ(Probe::ReadInt("Port", "baud", 9600), 9600);

    const std::string beside = library + Probe::Separator() + "Morvik.ini";
    // Section and key differ in letter case from the query, which must still find 4800.
    WriteFile(beside, "[PORT]\r\nBaud=4800\r\n");
    EXPECT_EQ(Probe::ReadInt("Port", "baud", 9600), 4800);
    std::filesystem::remove(beside);
    // The default is back at once, so a value read earlier must not outlive its file.
    EXPECT_EQ(Probe::ReadInt("Port", "baud", 9600), 9600);
}

}  // namespace
