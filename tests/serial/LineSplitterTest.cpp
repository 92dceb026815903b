/*
 * Checks that LineSplitter cuts a byte stream into the right lines however the stream is divided
 * into appends. A Recorder stands as the receiver and collects deliveries, which are compared with
 * fixed tables or with ByteModel, a simple reference that takes one byte at a time. The positions
 * the splitter reports are checked too, since they show how much of an unfinished line it still
 * holds. The random tests use fixed seeds.
 */
#include "serial/LineSplitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Delivery {
    std::string Bytes;
    bool Complete;
    bool operator==(const Delivery& other) const { return Bytes == other.Bytes && Complete == other.Complete; }
};

// Used by the test library when a comparison fails. Only the first 40 bytes are printed, with CR
// and LF made visible, so that a line of 4096 bytes does not flood the output.
std::ostream& operator<<(std::ostream& out, const Delivery& d)
{
    std::string shown;
    for (char c : d.Bytes.substr(0, 40))
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out << (d.Complete ? "complete " : "incomplete ") << d.Bytes.size() << " bytes \"" << shown
               << (d.Bytes.size() > 40 ? "...\"" : "\"");
}

class Recorder : public LineReceiver {
public:
    void OnLine(const char* bytes, int32_t count, bool complete) override
    {
        // The bytes are copied into a string, so the record does not depend on what later happens
        // to the splitter's buffer.
        Lines.push_back({std::string(bytes, static_cast<size_t>(count)), complete});
    }
    std::vector<Delivery> Lines;
};

std::string Bytes(char c, size_t n) { return std::string(n, c); }

std::vector<std::string> OneByOne(const std::string& bytes)
{
    std::vector<std::string> pieces;
    for (char c : bytes)
        pieces.emplace_back(1, c);
    return pieces;
}

// Joins lists of appends. The braced list in the loop takes its element type from the parts, so
// each argument must already be a vector of strings; that is why one row below spells the type
// out.
template <typename... Parts>
std::vector<std::string> Concat(Parts... parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : {parts...})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Appends are fed in order to a fresh splitter with CR LF as delimiter. The three positions are
// those expected after the last append, when Expected has been delivered.
struct Case {
    const char* Name;
    std::vector<std::string> Appends;
    std::vector<Delivery> Expected;
    int32_t FillPos;
    int32_t ScanPos;
    int32_t LineStart;
};

// Where nothing is left over, all three positions are 0. Otherwise FillPos - LineStart is the
// length of the unfinished line: 206 - 202 = 4 for "tail" in the last row. ScanPos equals FillPos
// or stands one past it. The rows around 4096 pin down the buffer's limit: 4094 bytes and CR LF
// still fit as one complete line, while 4095 bytes and CR fill it and go out incomplete, leaving
// LF to begin the next line.
const Case Cases[] = {
    {"OK CR LF one byte at a time", OneByOne("OK\r\n"), {{"OK\r\n", true}}, 0, 0, 0},
    {"CR ends one append, LF begins the next", {"AB\r", "\nC"}, {{"AB\r\n", true}}, 5, 6, 4},
    {"two lines in one append", {"A\r\nB\r\n"}, {{"A\r\n", true}, {"B\r\n", true}}, 0, 0, 0},
    {"a line and the start of the next", {"A\r\nB"}, {{"A\r\n", true}}, 4, 5, 3},
    {"CR LF alone", {"\r\n"}, {{"\r\n", true}}, 0, 0, 0},
    {"4094 bytes and CR LF make one line of 4096", {Bytes('x', 4094), "\r\n"},
     {{Bytes('x', 4094) + "\r\n", true}}, 0, 0, 0},
    {"4096 bytes one at a time are delivered incomplete", Concat(OneByOne(Bytes('x', 4096)), OneByOne("y")),
     {{Bytes('x', 4096), false}}, 1, 1, 0},
    {"4095 bytes, CR, LF: the CR fills the buffer, the LF begins the next line",
     Concat(std::vector<std::string>{Bytes('x', 4095)}, OneByOne("\r\nZ\r\n")),
     {{Bytes('x', 4095) + "\r", false}, {"\nZ\r\n", true}}, 0, 0, 0},
    {"an unfinished line of 90 bytes at 4000 moves to the front for 100 more",
     {Bytes('x', 3998) + "\r\n" + Bytes('y', 90), Bytes('z', 100)},
     {{Bytes('x', 3998) + "\r\n", true}}, 190, 191, 0},
    {"the moved line ends where its delimiter comes",
     {Bytes('x', 3998) + "\r\n" + Bytes('y', 90), Bytes('z', 100), "\r\n"},
     {{Bytes('x', 3998) + "\r\n", true}, {Bytes('y', 90) + Bytes('z', 100) + "\r\n", true}}, 0, 0, 0},
    {"10000 bytes in one append: 4096, 4096 and 1808 left", {Bytes('x', 10000)},
     {{Bytes('x', 4096), false}, {Bytes('x', 4096), false}}, 1808, 1809, 0},
    {"an append of 0 bytes changes nothing", {"AB", ""}, {}, 2, 3, 0},
    {"a line longer than the buffer: its end comes as a shorter complete line",
     {Bytes('x', 5000) + "\r\n"}, {{Bytes('x', 4096), false}, {Bytes('x', 904) + "\r\n", true}}, 0, 0, 0},
    {"lines across a large append after a partial line",
     {"abc", Bytes('x', 4000) + "\r\n" + Bytes('y', 200) + "\r\n" + "tail"},
     {{"abc" + Bytes('x', 4000) + "\r\n", true}, {Bytes('y', 200) + "\r\n", true}}, 206, 207, 202},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

class LineSplitterTable : public ::testing::TestWithParam<Case> {};

TEST_P(LineSplitterTable, DeliversLinesAndKeepsItsPositions)
{
    const Case& c = GetParam();
    SCOPED_TRACE(c.Name);
    Recorder owner;
    LineSplitter splitter(owner);
    splitter.SetDelimiter("\r\n", 2);
    // An append of no bytes must succeed as well.
    for (const std::string& bytes : c.Appends)
        EXPECT_TRUE(splitter.Append(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(owner.Lines, c.Expected);
    const LineSplitter::Positions at = splitter.CurrentPositions();
    EXPECT_EQ(at.FillPos, c.FillPos);
    EXPECT_EQ(at.ScanPos, c.ScanPos);
    EXPECT_EQ(at.LineStart, c.LineStart);
}

INSTANTIATE_TEST_SUITE_P(CrLf, LineSplitterTable, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(LineSplitter, NothingIsDeliveredBeforeTheLineEnds)
{
    Recorder owner;
    LineSplitter splitter(owner);
    splitter.SetDelimiter("\r\n", 2);
    // The last byte leaves half a delimiter pending, which must not be delivered either.
    for (char c : std::string("OK\r")) {
        splitter.Append(&c, 1);
        EXPECT_TRUE(owner.Lines.empty());
    }
}

TEST(LineSplitter, DelimiterIsLfUntilSetAndResetDropsTheUnfinishedLine)
{
    Recorder owner;
    LineSplitter splitter(owner);
    // The "B" stays behind as an unfinished line. Without the Reset below, it would come out in
    // front of "C".
    splitter.Append("A\nB", 3);
    EXPECT_EQ(owner.Lines, (std::vector<Delivery>{{"A\n", true}}));

    splitter.Reset();
    splitter.SetDelimiter("\r\n", 2);
    // The first LF no longer ends a line, as the delimiter is now CR LF; it is delivered as part
    // of the line.
    splitter.Append("C\n\r\n", 4);
    EXPECT_EQ(owner.Lines, (std::vector<Delivery>{{"A\n", true}, {"C\n\r\n", true}}));
    const LineSplitter::Positions at = splitter.CurrentPositions();
    EXPECT_EQ(at.FillPos, 0);
}

TEST(LineSplitter, DelimiterIsCutTo32BytesAndAnEmptyOneIsIgnored)
{
    Recorder owner;
    LineSplitter splitter(owner);
    // Of these 40 dashes 32 count: 31 dashes must not end a line, and the 32nd must.
    const std::string long40 = Bytes('-', 40);
    splitter.SetDelimiter(long40.data(), 40);
    splitter.Append(Bytes('-', 31).data(), 31);
    EXPECT_TRUE(owner.Lines.empty());
    splitter.Append("-", 1);
    EXPECT_EQ(owner.Lines, (std::vector<Delivery>{{Bytes('-', 32), true}}));

    // If the empty delimiter were taken, or the default LF restored, the next 32 dashes would not
    // come out as the second line.
    splitter.SetDelimiter("", 0);
    splitter.Append(Bytes('-', 32).data(), 32);
    EXPECT_EQ(owner.Lines.size(), 2u);
}

// The splitter cuts the stream exactly as a byte-at-a-time reader would: a line where the
// bytes since the last delivery end with the delimiter, and a run of 4096 bytes without one
// as an incomplete piece. Appends of any size must give the same deliveries.
class ByteModel {
public:
    explicit ByteModel(std::string delimiter = "\r\n") : Delimiter(std::move(delimiter)) {}
    void Add(char c, std::vector<Delivery>& out)
    {
        Pending += c;
        const size_t d = Delimiter.size();
        // The delimiter is tested before the length, so a line of exactly 4096 bytes that ends
        // with it counts as complete. Pending is cleared after a delivery, which keeps a match
        // from using bytes already delivered.
        if (Pending.size() >= d && Pending.compare(Pending.size() - d, d, Delimiter) == 0) {
            out.push_back({Pending, true});
            Pending.clear();
        } else if (Pending.size() == 4096) {
            out.push_back({Pending, false});
            Pending.clear();
        }
    }
    std::string Delimiter;
    std::string Pending;
};

// A delimiter whose head equals its tail ("\n\n", "ABA") must not reach back into the line
// delivered before: then every cut of the stream into appends gives the same lines.
TEST(LineSplitter, SelfOverlappingDelimiterEndsLinesAlikeForEveryCutOfTheStream)
{
    struct OverlapCase {
        std::string Delimiter;
        std::string Stream;
        std::vector<Delivery> Expected;
        std::string Left;  // the unfinished line
    };
    // In "ABABABA" the first line takes bytes 0 to 2. The next must be "BABA": ending it at "BA"
    // would use the last A of the first line a second time.
    const OverlapCase cases[] = {
        {"ABA", "xABABAy", {{"xABA", true}}, "BAy"},
        {"ABA", "ABABABA", {{"ABA", true}, {"BABA", true}}, ""},
        {"\n\n", "a\n\n\nb\n\n", {{"a\n\n", true}, {"\nb\n\n", true}}, ""},
        {"\n\n", "\n\n\n\n\n", {{"\n\n", true}, {"\n\n", true}}, "\n"},
        {"aaa", "aaaaaaaa", {{"aaa", true}, {"aaa", true}}, "aa"},
    };
    for (const OverlapCase& c : cases) {
        // A stream of n bytes can be cut in n - 1 places, so the 7 bytes of "xABABAy" are tried in
        // 64 ways.
        const size_t n = c.Stream.size();
        // Every cut: bit k of the mask cuts after byte k.
        for (unsigned mask = 0; mask < (1u << (n - 1)); ++mask) {
            SCOPED_TRACE(c.Delimiter + " | " + c.Stream + " | cuts " + std::to_string(mask));
            Recorder owner;
            LineSplitter splitter(owner);
            splitter.SetDelimiter(c.Delimiter.data(), static_cast<int32_t>(c.Delimiter.size()));
            size_t from = 0;
            for (size_t k = 0; k < n; ++k) {
                // The last byte always ends an append, whatever the mask. Mask 5 has bits 0 and 2
                // set and cuts "xABABAy" into "x", "AB" and "ABAy".
                if (k + 1 == n || (mask >> k & 1u) != 0) {
                    splitter.Append(c.Stream.data() + from, static_cast<int32_t>(k + 1 - from));
                    from = k + 1;
                }
            }
            ASSERT_EQ(owner.Lines, c.Expected);
            const LineSplitter::Positions at = splitter.CurrentPositions();
            // Only the length of the leftover is visible from outside, so it is compared with the
            // size of Left.
            ASSERT_EQ(static_cast<size_t>(at.FillPos - at.LineStart), c.Left.size());
        }
    }
}

// Delimiters of every kind against the model, over few letters so that the delimiter and its
// near misses are common, with appends that cross the buffer's end.
TEST(LineSplitter, AnyDelimiterMatchesAByteAtATimeModel)
{
    // The generator's sequence is fixed by the C++ standard, so a failure comes back with the same
    // round and the same cuts.
    const unsigned seed = 20240917;
    std::mt19937 random(seed);
    const std::string delimiters[] = {"\n", "\n\n", "ABA", "AAAA", "\r\n\r\n", "ABAB", std::string(32, 'A'),
                                      std::string("\0\0", 2)};
    for (const std::string& delimiter : delimiters) {
        for (int round = 0; round < 40; ++round) {
            // The letter x is in none of the delimiters. Even rounds mix it in to break up
            // matches; odd rounds use the delimiter's own letters alone, where matches and
            // overlaps are densest.
            const std::string letters = round % 2 == 0 ? delimiter + "x" : delimiter;
            std::string stream;
            // About a third of the streams stay below 64 bytes; most of the others are longer than
            // the 4096-byte buffer.
            const size_t length = random() % 3 == 0 ? random() % 64 : random() % 12000;
            for (size_t i = 0; i < length; ++i)
                stream += letters[random() % letters.size()];

            Recorder owner;
            LineSplitter splitter(owner);
            splitter.SetDelimiter(delimiter.data(), static_cast<int32_t>(delimiter.size()));
            ByteModel model(delimiter);
            std::vector<Delivery> expected;
            size_t at = 0;
            while (at < stream.size()) {
                const unsigned kind = random() % 4;
                // Single bytes, a few bytes, some hundreds, or up to 8999, which is more than two
                // buffers in one append. A length of 0 is possible and leaves at unchanged, so the
                // loop simply draws again.
                size_t n = kind == 0 ? 1 : kind == 1 ? random() % 8 : kind == 2 ? random() % 300 : random() % 9000;
                n = std::min(n, stream.size() - at);
                splitter.Append(stream.data() + at, static_cast<int32_t>(n));
                for (size_t i = 0; i < n; ++i)
                    model.Add(stream[at + i], expected);
                at += n;
                const LineSplitter::Positions p = splitter.CurrentPositions();
                // Compared after every append, so a wrong position shows up at the append that
                // caused it and not only in the final list of lines.
                ASSERT_EQ(static_cast<size_t>(p.FillPos - p.LineStart), model.Pending.size())
                    << "seed " << seed << " delimiter of " << delimiter.size() << " round " << round << " at " << at;
            }
            ASSERT_EQ(owner.Lines, expected) << "seed " << seed << " delimiter of " << delimiter.size() << " round "
                                             << round;
        }
    }
}

TEST(LineSplitter, AppendsOfAnySizeMatchAByteAtATimeModel)
{
    const unsigned seed = 20240611;
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        const int segments = 1 + static_cast<int>(random() % 12);
        for (int s = 0; s < segments; ++s) {
            const unsigned kind = random() % 4;
            // The third kind gives 3500 to 4699 bytes, so that segments often end close to the
            // 4096-byte limit.
            size_t length = kind == 0 ? random() % 8 : kind == 1 ? random() % 200
                            : kind == 2 ? 3500 + random() % 1200 : random() % 9000;
            for (size_t i = 0; i < length; ++i) {
                const unsigned pick = random() % 100;
                // CR and LF each come about three times in a hundred, independently, so lone ones
                // are common and real pairs rare inside a segment.
                stream += pick < 3 ? '\r' : pick < 6 ? '\n' : static_cast<char>('a' + pick % 26);
            }
            // Half of the segments end with CR alone, which ends no line unless the next segment
            // happens to begin with LF.
            stream += random() % 2 ? "\r\n" : "\r";
        }

        Recorder owner;
        LineSplitter splitter(owner);
        splitter.SetDelimiter("\r\n", 2);
        ByteModel model;
        std::vector<Delivery> expected;
        size_t at = 0;
        while (at < stream.size()) {
            const unsigned kind = random() % 5;
            // Unlike the test above, one kind in five is an append of exactly 0 bytes, which must
            // leave the pending length as it was.
            size_t n = kind == 0 ? 0 : kind == 1 ? 1 : kind == 2 ? random() % 16
                       : kind == 3 ? random() % 5000 : random() % 12000;
            n = std::min(n, stream.size() - at);
            splitter.Append(stream.data() + at, static_cast<int32_t>(n));
            for (size_t i = 0; i < n; ++i)
                model.Add(stream[at + i], expected);
            at += n;
            const LineSplitter::Positions p = splitter.CurrentPositions();
            ASSERT_EQ(static_cast<size_t>(p.FillPos - p.LineStart), model.Pending.size())
                << "seed " << seed << " round " << round << " at " << at;
            // The unfinished line must lie inside the buffer after each append, even when one
            // append was larger than the whole buffer.
            ASSERT_LE(0, p.LineStart);
            ASSERT_LE(p.LineStart, p.FillPos);
            ASSERT_LE(p.FillPos, 4096);
        }
        ASSERT_EQ(owner.Lines, expected) << "seed " << seed << " round " << round;
    }
}

}  // namespace
