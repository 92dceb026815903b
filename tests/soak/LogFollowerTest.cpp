// The copy of a trace log that wraps: every line once, in order, however the polls fall
// between the writes, also right after a wrap, when the rest of the file is still the
// round before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "LogFollower.h"
#include "support/TraceLog.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a directory of its own with a random name, holding the settings file that
// LoadSettings is given. The log and the follower are locals of the test body, so their files are
// closed before TearDown removes the directory.
class LogFollowerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        Dir = fs::temp_directory_path() / ("morvik-follower-" + std::to_string(random()));
        fs::create_directories(Dir);
        std::ofstream(Dir / "Morvik.ini", std::ios::binary) << "[OutputInfoToFile]\r\nToFile=1\r\nOverride=1\r\n";
    }
    void TearDown() override
    {
        // With an error_code, a directory that cannot be removed does not throw and fail the test.
        std::error_code error;
        fs::remove_all(Dir, error);
    }

    std::string Path(const char* name) const { return (Dir / name).string(); }

    // The copy's lines without their stamps, banners left out.
    std::vector<std::string> CopiedLines() const
    {
        std::ifstream in(Path("copy.txt"), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string line = text.substr(start, end - start);
            // A wrap leaves two lines in the copy that are no messages: the banner, which starts
            // with a star, and the empty line after it.
            if (line.empty() || line[0] == '*') continue;
            lines.push_back(line.size() > 13 ? line.substr(13) : line);
        }
        return lines;
    }

    fs::path Dir;
};

TEST_F(LogFollowerTest, CopiesEveryLineOnceInOrderAcrossWraps)
{
    TraceLog log;
    log.LoadSettings(Path("MorvikOut.txt").c_str(), Path("Morvik.ini").c_str());
    ASSERT_TRUE(log.IsOpen());
    LogFollower follower(Path("MorvikOut.txt"), Path("copy.txt"));

    // The fixed seed keeps the run lengths and paddings the same from run to run of one build.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> shortRun(1, 40), longRun(1, 3000), padding(100, 260), pick(0, 9);
    constexpr int Lines = 60000;  // about 12 MiB: two wraps
    std::vector<std::string> written;
    for (int i = 0; i < Lines;) {
        // One run in ten may be long. At most 3000 lines of up to 286 bytes come between two
        // polls, 858000 bytes, which is far less than a round, so no poll can miss a whole round.
        const int run = pick(random) == 0 ? longRun(random) : shortRun(random);
        for (int k = 0; k < run && i < Lines; ++k, ++i) {
            std::string text = "line " + std::to_string(i) + " ";
            // The number makes every text unique, so a line taken from the round before, skipped
            // or copied twice shows up in the comparison.
            text.append(static_cast<size_t>(padding(random)), static_cast<char>('a' + i % 26));
            log.Print("%s", text.c_str());
            written.push_back(text);
        }
        ASSERT_TRUE(follower.Poll());
    }
    follower.Stop();
    EXPECT_EQ(2, follower.Rounds());

    const std::vector<std::string> copied = CopiedLines();
    ASSERT_EQ(written.size(), copied.size());
    for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], copied[i]) << "line " << i;
}

// The first Poll finds no log and still succeeds. "third" may come after the thread's last poll,
// in which case the poll inside Stop picks it up.
TEST_F(LogFollowerTest, ALogThatIsNotThereYetIsWaitedFor)
{
    LogFollower follower(Path("MorvikOut.txt"), Path("copy.txt"));
    EXPECT_TRUE(follower.Poll());
    TraceLog log;
    log.LoadSettings(Path("MorvikOut.txt").c_str(), Path("Morvik.ini").c_str());
    log.Print("first");
    follower.Start(5);
    log.Print("second");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log.Print("third");
    follower.Stop();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), CopiedLines());
}

}  // namespace
