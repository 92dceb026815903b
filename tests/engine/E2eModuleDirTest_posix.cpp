// Where the library finds its settings and log when a host loads it by a relative name, or
// through a symbolic link, and changes its current directory afterwards: always beside the
// name it was loaded by, as that name stood at the load.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "SimFixture.h"

namespace fs = std::filesystem;

namespace {

// A library file with settings that lead nowhere: where a library that lost its own
// directory would read them. Every COM port is mapped, so that no test reaches a real device.
void WriteDecoy(const fs::path& dir, const std::string& libraryFile)
{
    fs::create_directories(dir);
    fs::copy_file(libraryFile, dir / "libmorvik.so.1", fs::copy_options::overwrite_existing);
    std::ofstream ini(dir / "Morvik.ini", std::ios::binary | std::ios::trunc);
    ini << "[OutputInfoToFile]\r\nToFile=1\r\n[Devices]\r\n";
    for (int com = 1; com <= 32; ++com) ini << "COM" << com << "=" << (dir / "no-device").string() << "\r\n";
}

class E2eModuleDir : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        Before = fs::current_path();
        Decoys = fs::path(Host.Path()).parent_path() / (fs::path(Host.Path()).filename().string() + "-decoy");
    }
    void TearDown() override
    {
        if (Library.Loaded()) {
            Library.Api().FreeSmsRes();
            Library.Unload();
        }
        fs::current_path(Before);
        std::error_code error;
        fs::remove_all(Decoys, error);
    }
    // The library opens the simulated modem of COM1 through the host's settings and logs
    // beside the host's copy, not in the decoy.
    void ExpectTheHostsOwnSettings(const fs::path& decoy)
    {
        EXPECT_EQ(1, Library.Api().OpenSms(0));
        EXPECT_EQ(0, Library.Api().GetSmsError());
        const std::vector<std::string> commands = Commands(1);
        EXPECT_FALSE(commands.empty() || commands[0] != "AT") << "the simulated modem got no AT";
        EXPECT_TRUE(WaitUntil([&] { return FindLine(Host.LogLines(), "Open Port 0 Success ") >= 0; }, 5000));
        EXPECT_FALSE(fs::exists(decoy / "MorvikOut.txt"));
    }

    HostDir Host{MORVIK_LIBRARY_FILE};
    HostLibrary Library;
    fs::path Before;
    fs::path Decoys;
};

TEST_F(E2eModuleDir, LoadedByARelativeNameItKeepsItsDirectoryAfterAChangeOfDirectory)
{
    const fs::path hostDir = Host.Path();
    // After the change of directory the same relative name leads into the decoy.
    WriteDecoy(Decoys / hostDir.filename(), Host.LibraryPath());
    fs::current_path(hostDir.parent_path());
    ASSERT_TRUE(Library.Load("./" + hostDir.filename().string() + "/libmorvik.so.1")) << Library.Error();
    fs::current_path(Decoys);
    ExpectTheHostsOwnSettings(Decoys / hostDir.filename());
}

TEST_F(E2eModuleDir, ALinkToTheLibraryCountsByItsOwnDirectory)
{
    // The host's folder holds its Morvik.ini and a link to a library installed elsewhere,
    // beside settings of its own.
    const fs::path installed = Decoys / "installed";
    WriteDecoy(installed, Host.LibraryPath());
    fs::remove(Host.LibraryPath());
    fs::create_symlink(installed / "libmorvik.so.1", Host.LibraryPath());
    ASSERT_TRUE(Library.Load(Host.LibraryPath())) << Library.Error();
    ExpectTheHostsOwnSettings(installed);
}

}  // namespace
