/*
 * Checks how received bytes become the lines a caller takes, and how a port behaves when it was
 * never opened. No device is needed, since the tests push input in at one of two points. The table
 * cases hand a whole buffer to ReceivedLines through Deliver, while the ModemPort tests feed
 * single bytes through Receive and so cover the splitting into lines and the prompt too. Results
 * are read back with TakeLine or TakeUnread.
 */
#include "serial/ModemPort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SerialTestSupport.h"

namespace {

class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SerialTest::UseSettings("")); }
};

// Registered during static initialization, so SetUp runs before the first test. GoogleTest owns
// the object and deletes it.
const ::testing::Environment* const Settings =
    ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// The lines arrive from the splitter through the LineReceiver side of the port's lines.
void Deliver(ReceivedLines& lines, const std::string& bytes, bool complete = true)
{
    lines.Receiver().OnLine(bytes.data(), static_cast<int32_t>(bytes.size()), complete);
}

// Bytes as the driver's event thread hands them to the port.
void Receive(ModemPort& port, const std::string& bytes)
{
    ByteReceiver& receiver = port;
    for (char c : bytes) receiver.OnByte(static_cast<uint8_t>(c), 1);
}

// Stops at the first empty line, so lines queued behind an empty one are not collected. The bound
// of 100 ends the loop even if a source never runs dry.
template <typename Source>
std::vector<std::string> TakeAll(Source& port)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
        std::string line = port.TakeLine();
        if (line.empty())
            break;
        lines.push_back(line);
    }
    return lines;
}

struct LineCase {
    const char* Name;
    std::string Received;
    bool Complete;
    std::vector<std::string> Queued;
};

// The length cases follow from a cut to 1023 bytes that comes before the line end is removed. Of
// 1022 x's with CR LF the cut drops only the LF, and a CR alone stays; of 1023 x's it drops both.
const LineCase LineCases[] = {
    {"OK CR LF", "OK\r\n", true, {"OK"}},
    {"CR LF alone", "\r\n", true, {}},
    {"OK LF", "OK\n", true, {"OK"}},
    {"LF alone", "\n", true, {}},
    {"a CR without LF stays", "OK\r", true, {"OK\r"}},
    {"blanks and tabs stay", " +CSCA: \"+15550100000\",145\t\r\n", true, {" +CSCA: \"+15550100000\",145\t"}},
    {"1024 bytes with CR LF keep the CR", std::string(1022, 'x') + "\r\n", true, {std::string(1022, 'x') + "\r"}},
    {"1025 bytes lose CR and LF", std::string(1023, 'x') + "\r\n", true, {std::string(1023, 'x')}},
    {"a longer line is cut to 1023 bytes", std::string(3000, 'y') + "\r\n", true, {std::string(1023, 'y')}},
    {"the text ends at a NUL", std::string("AB\0CD\r\n", 7), true, {"AB"}},
    {"an incomplete buffer is dropped", std::string(4096, 'z'), false, {}},
    {"no bytes", "", true, {}},
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.Name; }

class ModemPortLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ModemPortLines, QueuesTheLineWithoutItsEnd)
{
    const LineCase& c = GetParam();
    SCOPED_TRACE(c.Name);
    ReceivedLines lines;
    Deliver(lines, c.Received, c.Complete);
    EXPECT_EQ(TakeAll(lines), c.Queued);
}

INSTANTIATE_TEST_SUITE_P(Received, ModemPortLines, ::testing::ValuesIn(LineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             // Test names may not hold blanks or punctuation, so the index is used
                             // and c.Name goes to the trace.
                             return "Case" + std::to_string(info.index);
                         });

TEST(ModemPort, LineWithNulFirstIsQueuedEmptyAndTakenAsNoLine)
{
    ReceivedLines port;
    // The explicit length keeps the bytes after the NUL, which a plain literal would lose.
    Deliver(port, std::string("\0AB\r\n", 5));
    Deliver(port, "OK\r\n");
    // This empty string is a queued line, the last one an empty queue; the caller cannot tell them
    // apart.
    EXPECT_EQ(port.TakeLine(), "");
    EXPECT_EQ(port.TakeLine(), "OK");
    EXPECT_EQ(port.TakeLine(), "");
}

TEST(ModemPort, TakeLineGivesTheLinesInOrderThenEmpty)
{
    ModemPort port;
    EXPECT_EQ(port.TakeLine(), "");
    // Only the final CR LF is removed, so the echo "AT\r\r\n" keeps its first CR, and the bare
    // "\r\n" queues nothing.
    for (const char* line : {"AT\r\r\n", "\r\n", "OK\r\n", "+CMGS: 5\r\n"})
        Receive(port, line);
    EXPECT_EQ(port.TakeLine(), "AT\r");
    EXPECT_EQ(port.TakeLine(), "OK");
    EXPECT_EQ(port.TakeLine(), "+CMGS: 5");
    EXPECT_EQ(port.TakeLine(), "");
}

TEST(ModemPort, CloseKeepsTheLinesAndMayBeRepeated)
{
    ModemPort port;
    Receive(port, "ERROR\r\n");
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(port.PortNumber(), -1);
    EXPECT_FALSE(port.DeviceGone());
    EXPECT_EQ(port.TakeLine(), "ERROR");
}

TEST(ModemPort, WriteCommandWithoutADriverWritesAndLogsNothing)
{
    SerialTest::TraceWatch trace;
    ModemPort port;
    // True does not mean that anything was sent: a port without a driver returns it too.
    EXPECT_TRUE(port.WriteCommand("AT", 0));
    EXPECT_TRUE(port.WriteCommand("0011", ModemPort::CtrlZ));
    EXPECT_EQ(trace.Count("WRITE:"), 0) << trace.Text();
}

// The prompt has no line end: it is a line of its own the moment "> " has come at the start
// of a line, and what was received but not taken is handed over, and dropped, whole.
TEST(ModemPort, ThePromptIsALineAtOnceAndUnreadInputIsTakenWhole)
{
    struct Case {
        const char* Name;
        std::string Received;
        std::vector<std::string> Lines;
        std::string Partial;
    };
    // In the third case the CR LF after the prompt ends an empty line, which is dropped, so
    // "+CMGS: 3" follows "> " directly.
    const Case cases[] = {
        {"prompt after CR LF", "\r\n> ", {"> "}, ""},
        {"prompt first", "> ", {"> "}, ""},
        {"then the answer", "\r\n> \r\n+CMGS: 3\r\n\r\nOK\r\n", {"> ", "+CMGS: 3", "OK"}, ""},
        {"inside a line it is text", "a> b\r\n", {"a> b"}, ""},
        {"'>' without a blank", ">x\r\n", {">x"}, ""},
        {"half a line", "OK\r\n+CM", {"OK"}, "+CM"},
        {"a '>' waiting for its blank", "\r\n>", {}, ">"},
    };
    for (const Case& c : cases) {
        ModemPort port;
        Receive(port, c.Received);
        const ModemPort::Unread unread = port.TakeUnread();
        EXPECT_EQ(c.Lines, unread.Lines) << c.Name;
        EXPECT_EQ(c.Partial, unread.Partial) << c.Name;
        EXPECT_EQ("", port.TakeLine()) << c.Name;
        // After the drop, a new line starts cleanly.
        Receive(port, "OK\r\n");
        EXPECT_EQ("OK", port.TakeLine()) << c.Name;
    }
}

// Unread input taken between the CR and the LF of a line end: the LF does not begin the
// next line (an unsolicited line that follows would not be known by its start).
TEST(ModemPort, ALineEndCutBetweenItsCrAndLfLeavesTheNextLineWhole)
{
    ModemPort port;
    Receive(port, "OK\r\n\r");
    // False although "OK" is already queued: what counts is the line still being received, here a
    // lone CR.
    EXPECT_FALSE(port.AwaitLineEnd(0));
    const ModemPort::Unread unread = port.TakeUnread();
    EXPECT_EQ(std::vector<std::string>{"OK"}, unread.Lines);
    EXPECT_EQ("\r", unread.Partial);
    Receive(port, "\n+CMT: 37\r\n");
    EXPECT_TRUE(port.AwaitLineEnd(0));
    EXPECT_EQ("+CMT: 37", port.TakeLine());
    EXPECT_EQ("", port.TakeLine());
}

}  // namespace
