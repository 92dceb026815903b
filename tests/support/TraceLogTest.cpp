/*
 * Checks the trace log through the bytes it leaves on disk: when a file is opened, emptied or
 * extended, how a line is laid out, where writing jumps back to the start, and whether lines of
 * several threads stay whole. Most tests write a settings file into a fresh temporary directory,
 * load it into a TraceLog of their own and compare the file with LogSize. LogSize is the position
 * of the next write, which equals the file length only until the log wraps. After that the older
 * bytes beyond it remain, and the wrap tests tell the two regions apart by it.
 */
#include "support/TraceLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "TestFiles.h"

namespace {

// 23 bytes: three empty lines of 2, 15 characters and a line end. The sums below rely on this
// length.
const std::string OpeningBanner = "\r\n\r\n\r\nNEW WRITE BEGIN\r\n";
// 52 bytes: 48 characters and two line ends. After a wrap the first line therefore starts at
// offset 52.
const std::string WrapBanner = "***********OUT MAX LEN SEEK TO BEGIN************\r\n\r\n";
// "HH:MM:SS(DD)\t" with plausible numbers.
bool IsStamp(const std::string& line)
{
    // The size is tested first, so that the fixed positions may be read here and below.
    if (line.size() < 13 || line[2] != ':' || line[5] != ':' || line[8] != '(' || line[11] != ')' || line[12] != '\t')
        return false;
    for (size_t i : {0, 1, 3, 4, 6, 7, 9, 10}) {
        if (line[i] < '0' || line[i] > '9')
            return false;
    }
    // Reads the two digits at a position: for "09:05:59(31)" number(0) is 9 and number(9) is 31.
    // The loop above has made sure that they are digits.
    auto number = [&](size_t at) { return (line[at] - '0') * 10 + (line[at + 1] - '0'); };
    return number(0) < 24 && number(3) < 60 && number(6) < 60 && number(9) >= 1 && number(9) <= 31;
}

std::string DayOfMonthNow()
{
    std::time_t now = std::time(nullptr);
    // Two digits and the terminating null fit exactly. The day is in local time, with a leading
    // zero, as in the stamp.
    char day[3] = {};
    std::strftime(day, sizeof day, "%d", std::localtime(&now));
    return day;
}

// The message of one line of the log, after its time stamp was checked.
std::string MessageOf(const std::string& line)
{
    EXPECT_TRUE(IsStamp(line)) << line.substr(0, 40);
    // A line that is too short gives an empty message after the failed check, where substr(13)
    // would throw.
    return line.size() >= 13 ? line.substr(13) : std::string();
}

class TraceLogTest : public ::testing::Test {
protected:
    void Settings(const std::string& section) { WriteFile(SettingsPath, section); }
    void Load(TraceLog& log) { log.LoadSettings(LogPath.c_str(), SettingsPath.c_str()); }

    // Must be declared before the two paths, because members are initialised in this order and
    // both paths are made from it.
    TempDir Dir;
    std::string SettingsPath = Dir.File("Morvik.ini");
    std::string LogPath = Dir.File("MorvikOut.txt");
};

TEST_F(TraceLogTest, OffOrClosedLogTouchesNoFile)
{
    struct Case {
        const char* name;
        const char* settings;  // nullptr: no settings file
    };
    // A log stays off unless the section [OutputInfoToFile] itself holds a ToFile that is not 0;
    // the same key in another section does not count.
    const Case cases[] = {
        {"no settings file", nullptr},
        {"ToFile 0", "[OutputInfoToFile]\r\nToFile=0\r\nOverride=0\r\n"},
        {"no ToFile key", "[OutputInfoToFile]\r\nOverride=0\r\n"},
        {"other section only", "[Port]\r\nToFile=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the settings of the previous case, which the case without a file would otherwise
        // read.
        std::remove(SettingsPath.c_str());
        if (c.settings != nullptr)
            Settings(c.settings);
        TraceLog log;
        log.Print("before the settings %d", 1);
        Load(log);
        log.Print("after the settings %d", 2);
        EXPECT_FALSE(log.IsOpen());
        EXPECT_EQ(log.LogSize(), 0);
        EXPECT_FALSE(FileExists(LogPath));
    }
}

TEST_F(TraceLogTest, EmptyingOpenWritesNoBanner)
{
    // A missing Override and every value tried here other than 0 empty the file; only 0 appends,
    // as the next test shows.
    for (const char* override : {"", "Override=1\r\n", "Override=7\r\n", "Override=-1\r\n"}) {
        SCOPED_TRACE(override);
        WriteFile(LogPath, "earlier content\r\n");
        Settings(std::string("[OutputInfoToFile]\r\nToFile=1\r\n") + override);
        TraceLog log;
        Load(log);
        ASSERT_TRUE(log.IsOpen());
        EXPECT_EQ(FileLength(LogPath), 0);
        EXPECT_EQ(log.LogSize(), 0);

        log.Print("ClosePort %d ", 3);
        std::string text = ReadFile(LogPath);
        // 13 for the stamp, 12 for "ClosePort 3 " with its trailing space, 2 for the line end.
        ASSERT_EQ(text.size(), 13u + 12u + 2u);
        EXPECT_EQ(MessageOf(text), "ClosePort 3 \r\n");
        EXPECT_EQ(log.LogSize(), static_cast<int32_t>(text.size()));
    }
}

TEST_F(TraceLogTest, AppendingOpenWritesBannerOnlyAfterEarlierContent)
{
    Settings("[OutputInfoToFile]\r\nToFile=1\r\nOverride=0\r\n");
    {
        // The inner scopes destroy one log before the next opens the same file, so each open meets
        // just the content the test prepared.
        TraceLog log;
        Load(log);  // no file yet: created, no banner
        ASSERT_TRUE(log.IsOpen());
        EXPECT_EQ(log.LogSize(), 0);
        EXPECT_EQ(FileLength(LogPath), 0);
    }
    {
        TraceLog log;
        Load(log);  // empty file: still no banner
        EXPECT_EQ(log.LogSize(), 0);
        EXPECT_EQ(FileLength(LogPath), 0);
    }
    const std::string earlier = "12:00:00(01)\tearlier line\r\n";
    WriteFile(LogPath, earlier);
    TraceLog log;
    Load(log);
    // The banner's 23 bytes count towards the size, so the distance to the wrap includes them.
    EXPECT_EQ(log.LogSize(), static_cast<int32_t>(earlier.size() + 23));
    EXPECT_EQ(ReadFile(LogPath), earlier + OpeningBanner);

    log.Print("Open Port %d Success ", 1);
    std::string text = ReadFile(LogPath);
    ASSERT_EQ(text.compare(0, earlier.size() + 23, earlier + OpeningBanner), 0);
    EXPECT_EQ(MessageOf(text.substr(earlier.size() + 23)), "Open Port 1 Success \r\n");
    EXPECT_EQ(log.LogSize(), static_cast<int32_t>(text.size()));
}

TEST_F(TraceLogTest, LineHoldsStampMessageAndLineEnd)
{
    struct Case {
        const char* name;
        std::string message;
        std::string body;  // what follows the time stamp
    };
    const std::string longest(4096, 'a');
    const std::string tooLong = std::string(4096, 'b') + "cut off";
    // Print adds its own line end even when the message already has one, and stamps a message once
    // however many lines it holds. The limit of 4096 applies to the message alone: the longest
    // line is 13 + 4096 + 2 = 4111 bytes.
    const Case cases[] = {
        {"plain", "ClosePort 3 ", "ClosePort 3 \r\n"},
        {"empty", "", "\r\n"},
        {"own line break kept", "first\r\nsecond\n", "first\r\nsecond\n\r\n"},
        {"exactly 4096 characters", longest, longest + "\r\n"},
        {"cut at 4096 characters", tooLong, std::string(4096, 'b') + "\r\n"},
    };
    Settings("[OutputInfoToFile]\r\nToFile=1\r\n");
    TraceLog log;
    Load(log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything from the old size onwards belongs to this one Print, as all the cases
        // together stay far below the wrap.
        int32_t before = log.LogSize();
        // The day is taken before and after Print, so that a run across midnight still finds its
        // stamp in one of the two.
        std::string dayBefore = DayOfMonthNow();
        log.Print("%s", c.message.c_str());
        std::string dayAfter = DayOfMonthNow();
        std::string line = ReadFile(LogPath).substr(static_cast<size_t>(before));
        EXPECT_EQ(line.size(), 13 + c.body.size());
        EXPECT_EQ(MessageOf(line), c.body);
        EXPECT_THAT(line.substr(9, 2), ::testing::AnyOf(dayBefore, dayAfter));
        EXPECT_EQ(log.LogSize(), before + static_cast<int32_t>(line.size()));
    }
    EXPECT_EQ(log.LogSize(), FileLength(LogPath));
}

TEST_F(TraceLogTest, WrapsAtFiveMiBFromAnEarlierFile)
{
    struct Case {
        int64_t earlier;
        bool wraps;
    };
    // The opening banner adds 23 bytes: LogSize 5,242,879 stays, 5,242,880 wraps.
    for (const Case& c : {Case{5242856, false}, Case{5242857, true}, Case{6000000, true}}) {
        SCOPED_TRACE(c.earlier);
        WriteFile(LogPath, std::string(static_cast<size_t>(c.earlier), 'x'));
        Settings("[OutputInfoToFile]\r\nToFile=1\r\nOverride=0\r\n");
        TraceLog log;
        Load(log);
        const int64_t opened = c.earlier + 23;
        ASSERT_EQ(log.LogSize(), opened);

        log.Print("%s", "after the opening");
        std::string text = ReadFile(LogPath);
        // Stamp, the 17 characters of "after the opening" and the line end: 32 bytes.
        const int32_t line = 13 + 17 + 2;
        if (c.wraps) {
            // A wrap moves the writing position but does not cut the file. New text covers bytes 0
            // to 83, the old x bytes follow from 84 on, and the opening banner written just before
            // is still at the end.
            EXPECT_EQ(static_cast<int64_t>(text.size()), opened);  // not shortened
            EXPECT_EQ(text.substr(0, 52), WrapBanner);
            EXPECT_EQ(MessageOf(text.substr(52)).substr(0, 19), "after the opening\r\n");
            EXPECT_EQ(text.substr(52 + line, 10), std::string(10, 'x'));
            EXPECT_EQ(text.substr(static_cast<size_t>(c.earlier)), OpeningBanner);
            EXPECT_EQ(log.LogSize(), 52 + line);
        } else {
            EXPECT_EQ(static_cast<int64_t>(text.size()), opened + line);
            EXPECT_EQ(MessageOf(text.substr(static_cast<size_t>(opened))), "after the opening\r\n");
            EXPECT_EQ(log.LogSize(), opened + line);
        }
    }
}

TEST_F(TraceLogTest, OwnLinesWrapAndKeepTheFileAtAboutFiveMiB)
{
    Settings("[OutputInfoToFile]\r\nToFile=1\r\n");
    TraceLog log;
    Load(log);
    const std::string message(4096, 'm');
    int32_t highest = 0;
    // Ends once the size drops, which means the log has wrapped. At 4111 bytes a line, 1275 lines
    // reach 5,241,525, still under the limit, and the 1276th brings 5,245,636; the 1277th wraps
    // and leaves the size at 52 + 4111 = 4163. The bound of 2000 only stops the loop if no wrap
    // ever comes.
    for (int i = 0; i < 2000 && log.LogSize() >= highest; ++i) {
        highest = log.LogSize();
        log.Print("%s", message.c_str());
    }
    EXPECT_GT(highest, TraceLog::WrapLimit);
    // The limit is tested before a line is written, not after, so the file may exceed it by up to
    // one longest line.
    EXPECT_LE(highest, TraceLog::WrapLimit + 4111);
    EXPECT_EQ(log.LogSize(), 52 + 4111);
    // The file keeps the length it had at the wrap, although the next write goes in near its
    // start.
    EXPECT_EQ(FileLength(LogPath), highest);
    std::string text = ReadFile(LogPath);
    EXPECT_EQ(text.substr(0, 52), WrapBanner);
    EXPECT_EQ(MessageOf(text.substr(52, 4111)), message + "\r\n");
}

TEST_F(TraceLogTest, LinesOfManyThreadsNeverMix)
{
    Settings("[OutputInfoToFile]\r\nToFile=1\r\n");
    TraceLog log;
    Load(log);
    const int threads = 8;
    const int lines = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&log, t] {
            // Each writer has its own letter and length, from 20 for thread 0 to 279 for thread 7,
            // so a piece of another writer's line would show. The 3200 lines stay well below the
            // wrap, and the file holds all of them.
            const std::string padding(static_cast<size_t>(20 + 37 * t), static_cast<char>('a' + t));
            for (int i = 0; i < lines; ++i)
                log.Print("thread %d line %d %s", t, i, padding.c_str());
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    std::string text = ReadFile(LogPath);
    EXPECT_EQ(log.LogSize(), static_cast<int64_t>(text.size()));
    std::map<int, int> next;
    for (const std::string& line : SplitLines(text)) {
        std::string message = MessageOf(line);
        int t = -1;
        int i = -1;
        char padding[512] = {};
        // The width of 511 leaves room for the null in the buffer and is well above the longest
        // padding of 279.
        ASSERT_EQ(std::sscanf(message.c_str(), "thread %d line %d %511s", &t, &i, padding), 3) << message.substr(0, 60);
        ASSERT_TRUE(t >= 0 && t < threads) << message.substr(0, 60);
        EXPECT_EQ(i, next[t]++);
        EXPECT_EQ(message, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                               std::string(static_cast<size_t>(20 + 37 * t), static_cast<char>('a' + t)));
    }
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(next[t], lines);
}

// Writers on many threads across the 5 MiB wrap, twice over (some 11 MiB): every line whole
// and of one writer, each writer's lines in its order. After the last wrap the file holds the
// banner and the newest lines up to LogSize, then what is left of the older ones: their first
// line cut at its head where the newest lines end (and another where an earlier pass ended).
TEST_F(TraceLogTest, LinesOfManyThreadsStayWholeAcrossTheWrap)
{
    Settings("[OutputInfoToFile]\r\nToFile=1\r\n");
    TraceLog log;
    Load(log);
    const int threads = 8;
    const int lines = 700;
    // Lengths from 10 to 4009 bytes, so that the wrap falls anywhere in a line.
    auto padding = [](int t, int i) {
        // For t = 2 and i = 10 this is 10 + (3890 + 2026) % 4000 = 1926 times 'c'. The result
        // depends on t and i alone, so the check can rebuild any line.
        return std::string(static_cast<size_t>(10 + (i * 389 + t * 1013) % 4000), static_cast<char>('a' + t));
    };
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&log, &padding, t] {
            for (int i = 0; i < lines; ++i)
                log.Print("thread %d line %d %s", t, i, padding(t, i).c_str());
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    const std::string text = ReadFile(LogPath);
    // The boundary between the newest lines and what is left of the older ones; all that follows
    // depends on it.
    const size_t newest = static_cast<size_t>(log.LogSize());
    ASSERT_EQ(text.substr(0, 52), WrapBanner);
    ASSERT_GT(newest, 52u);
    ASSERT_LE(newest, text.size());
    // A line that starts just below the limit is written out in full, so the file may end one line
    // beyond it.
    EXPECT_LE(text.size(), static_cast<size_t>(TraceLog::WrapLimit) + 1 + 13 + 4096 + 2);

    // The writer and index of a whole line, or -1 for anything else.
    auto parse = [&](const std::string& line, int& index) {
        // Comes first because it also proves that there are 13 characters to skip in the sscanf
        // below.
        if (!IsStamp(line))
            return -1;
        int t = -1;
        char rest[16] = {};
        // The ranges must hold before padding is called: an index of -1 for thread 0 would give a
        // length of -379, which turns into a huge size_t.
        if (std::sscanf(line.c_str() + 13, "thread %d line %d %1s", &t, &index, rest) != 3 || t < 0 || t >= threads ||
            index < 0 || index >= lines)
            return -1;
        const std::string expected =
            "thread " + std::to_string(t) + " line " + std::to_string(index) + " " + padding(t, index);
        // Comparing the whole text also rejects a line whose head and tail come from two different
        // writes, which sscanf alone would accept.
        return line.compare(13, std::string::npos, expected) == 0 ? t : -1;
    };

    // The older lines: whole but for the cut ones, each writer's in its order.
    int cut = 0;
    std::map<int, int> latest;
    // The newest lines usually end in the middle of an older one, so the first piece here has
    // normally lost its head.
    for (const std::string& line : SplitLines(text.substr(newest))) {
        int index = -1;
        const int t = parse(line, index);
        if (t < 0) {
            ++cut;
            continue;
        }
        // The first whole line of a writer has no predecessor to be compared with; it only sets
        // the starting point.
        if (latest.count(t) != 0) {
            EXPECT_GT(index, latest[t]) << "thread " << t;
        }
        latest[t] = index;
    }
    // One cut where the newest lines end, and one where the previous pass ended short of the pass
    // before it. Each pass runs at least up to the limit, so beyond its end only the tail of a
    // single earlier line can remain.
    EXPECT_LE(cut, 2);

    // The newest lines: every one whole, each writer's after its older ones and without a gap.
    std::map<int, int> newestOf;
    size_t count = 0;
    for (const std::string& line : SplitLines(text.substr(52, newest - 52))) {
        int index = -1;
        const int t = parse(line, index);
        // No cut is allowed here: a line that does not parse means that two writers mixed or that
        // part of a line was lost.
        ASSERT_GE(t, 0) << line.substr(0, 60);
        if (newestOf.count(t) != 0) {
            EXPECT_EQ(index, newestOf[t] + 1) << "thread " << t;
        } else if (latest.count(t) != 0) {
            // The first newest line of a writer is only required to come after its last older one.
            EXPECT_GT(index, latest[t]) << "thread " << t;
        }
        newestOf[t] = index;
        ++count;
    }
    // The size must stand right behind a line end. It is known to exceed 52, so newest - 2 cannot
    // go below zero.
    EXPECT_EQ(text.compare(newest - 2, 2, "\r\n"), 0);
    EXPECT_GT(count, 0u);
    // Makes sure older lines were left at all, or the check of their order would have passed
    // without comparing anything.
    EXPECT_FALSE(latest.empty());
}

TEST_F(TraceLogTest, OtherProgramsMayReadAndWriteTheOpenFile)
{
    Settings("[OutputInfoToFile]\r\nToFile=1\r\n");
    TraceLog log;
    Load(log);
    log.Print("%s", "first");
    // Opened for reading and writing while the log holds the file, which on Windows succeeds only
    // if the log shares both.
    std::fstream other(LogPath, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(other.is_open());
    std::string text((std::istreambuf_iterator<char>(other)), std::istreambuf_iterator<char>());
    EXPECT_EQ(MessageOf(text), "first\r\n");
    // Every line is in the file as soon as Print returns.
    log.Print("%s", "second");
    EXPECT_EQ(SplitLines(ReadFile(LogPath)).size(), 2u);
}

// A log rotator or a clean-up may move the file away or delete it while the library runs;
// the log's lines then go on into the moved file.
TEST_F(TraceLogTest, OtherProgramsMayRenameAndDeleteTheOpenFile)
{
    Settings("[OutputInfoToFile]\r\nToFile=1\r\n");
    TraceLog log;
    Load(log);
    log.Print("%s", "first");
    const std::string moved = Dir.File("MorvikOut.old");
    std::error_code error;
    // The error_code form reports a refusal instead of throwing. On Windows an open file can be
    // renamed or deleted only if its holder shares delete access.
    std::filesystem::rename(LogPath, moved, error);
    ASSERT_FALSE(error) << error.message();
    log.Print("%s", "second");
    EXPECT_EQ(SplitLines(ReadFile(moved)).size(), 2u);
    std::filesystem::remove(moved, error);
    EXPECT_FALSE(error) << error.message();
    // The file has lost its name by now, so there is nothing left to read back; the test only asks
    // that Print returns.
    log.Print("%s", "third");
}

TEST_F(TraceLogTest, OpenOfAnOpenLogKeepsTheSameFileAndFollowsAnother)
{
    Settings("[OutputInfoToFile]\r\nToFile=1\r\n");
    TraceLog log;
    Load(log);
    log.Print("%s", "from the first attempt");
    const int32_t size = log.LogSize();

    Load(log);  // a retried start: the lines of the first attempt stay
    // With Override missing, a real reopen would empty the file, so the unchanged size shows that
    // the open file was kept.
    EXPECT_EQ(log.LogSize(), size);
    log.Print("%s", "from the second attempt");
    EXPECT_EQ(SplitLines(ReadFile(LogPath)).size(), 2u);

    const std::string otherPath = Dir.File("Other.txt");
    WriteFile(otherPath, "x");
    log.Open(otherPath.c_str());
    // Open by itself follows the settings loaded earlier: the "x" is emptied away and no banner is
    // written.
    EXPECT_EQ(log.LogSize(), 0);
    log.Print("%s", "in the other file");
    EXPECT_EQ(MessageOf(ReadFile(otherPath)), "in the other file\r\n");
    EXPECT_EQ(SplitLines(ReadFile(LogPath)).size(), 2u);
}

TEST_F(TraceLogTest, UnopenablePathLeavesTheLogClosed)
{
    Settings("[OutputInfoToFile]\r\nToFile=1\r\n");
    const std::string missingDir = Dir.File("missing") + "/MorvikOut.txt";
    TraceLog log;
    log.LoadSettings(missingDir.c_str(), SettingsPath.c_str());
    EXPECT_FALSE(log.IsOpen());
    log.Print("%s", "goes nowhere");
    EXPECT_EQ(log.LogSize(), 0);
    // The log does not create a missing folder, and Print on the closed log does not try again.
    EXPECT_FALSE(FileExists(missingDir));
}

TEST(TraceLogInstance, IsOneObjectForEveryThread)
{
    TraceLog* fromOther = nullptr;
    // join returns after the other thread has stored the address, so fromOther may be read without
    // a lock.
    std::thread([&] { fromOther = &TraceLog::Instance(); }).join();
    EXPECT_EQ(fromOther, &TraceLog::Instance());
}

}  // namespace
