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

const ::testing::Environment* const Settings =
    ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// The lines arrive from the splitter through the port's LineReceiver side.
void Deliver(ModemPort& port, const std::string& bytes, bool complete = true)
{
    LineReceiver& receiver = port;
    receiver.OnLine(bytes.data(), static_cast<int32_t>(bytes.size()), complete);
}

std::vector<std::string> TakeAll(ModemPort& port)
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
    ModemPort port;
    Deliver(port, c.Received, c.Complete);
    EXPECT_EQ(TakeAll(port), c.Queued);
}

INSTANTIATE_TEST_SUITE_P(Received, ModemPortLines, ::testing::ValuesIn(LineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(ModemPort, LineWithNulFirstIsQueuedEmptyAndTakenAsNoLine)
{
    ModemPort port;
    Deliver(port, std::string("\0AB\r\n", 5));
    Deliver(port, "OK\r\n");
    EXPECT_EQ(port.TakeLine(), "");
    EXPECT_EQ(port.TakeLine(), "OK");
    EXPECT_EQ(port.TakeLine(), "");
}

TEST(ModemPort, TakeLineGivesTheLinesInOrderThenEmpty)
{
    ModemPort port;
    EXPECT_EQ(port.TakeLine(), "");
    for (const char* line : {"AT\r\r\n", "\r\n", "OK\r\n", "+CMGS: 5\r\n"})
        Deliver(port, line);
    EXPECT_EQ(port.TakeLine(), "AT\r");
    EXPECT_EQ(port.TakeLine(), "OK");
    EXPECT_EQ(port.TakeLine(), "+CMGS: 5");
    EXPECT_EQ(port.TakeLine(), "");
}

TEST(ModemPort, CloseKeepsTheLinesAndMayBeRepeated)
{
    ModemPort port;
    Deliver(port, "ERROR\r\n");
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
    EXPECT_TRUE(port.WriteCommand("AT", 0));
    EXPECT_TRUE(port.WriteCommand("0011", ModemPort::CtrlZ));
    EXPECT_EQ(trace.Count("WRITE:"), 0) << trace.Text();
}

}  // namespace
