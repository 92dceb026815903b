// The serial link against the modem simulator on a real pseudo-terminal: natively through
// Morvik.ini's [Devices] map, under Wine through the COM-port links of the test prefix.

#include "serial/ModemPort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SerialTestSupport.h"
#include "SimClient.h"
#include "support/Platform.h"

namespace {

// COM1 and COM2 are simulated modems; COM9 is no device at all (natively a path that does
// not exist, under Wine a link that is a directory).
const int32_t Port1 = 0;
const int32_t Port2 = 1;
const int32_t MissingPort = 8;

class SerialLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The [Devices] section is what the POSIX driver reads; the Windows one opens the COM
        // ports by name and ignores it.
        Ready = SimClient::Available() &&
                SerialTest::UseSettings("[Devices]\r\nCOM1=" + SimClient::DevicePath(1) + "\r\nCOM2=" +
                                        SimClient::DevicePath(2) +
                                        "\r\nCOM9=/nonexistent/morvik-serial-test-device\r\n");
    }
    void SetUp() override
    {
        if (!SimClient::Available())
            GTEST_SKIP() << "not run under with-modemsim.sh";
        ASSERT_TRUE(Ready);
    }

    // Takes lines until one equals expected; the lines taken are kept in Seen.
    bool WaitForLine(ModemPort& modem, const std::string& expected, int timeoutMs)
    {
        const uint64_t end = Platform::MonotonicMs() + static_cast<uint64_t>(timeoutMs);
        while (Platform::MonotonicMs() < end) {
            const std::string line = modem.TakeLine();
            if (line.empty()) {
                Platform::SleepMs(20);
                continue;
            }
            Seen.push_back(line);
            if (line == expected)
                return true;
        }
        return false;
    }
    std::string SeenText() const
    {
        std::string text;
        for (const std::string& line : Seen)
            text += "[" + line.substr(0, 60) + (line.size() > 60 ? "..." : "") + "] ";
        return text;
    }

    static bool Ready;
    SimClient Sim;
    std::vector<std::string> Seen;
};

bool SerialLink::Ready = false;

bool HasCommand(const std::vector<SimRecord>& records, const std::string& text)
{
    for (const SimRecord& record : records)
        if (record.type == "command" && record.text == text)
            return true;
    return false;
}

// The report's first and last lines: the system's text between them is the platform's own
// wording (Wine's differs from Windows').
bool HasReport(const std::string& trace, const std::string& label, int com)
{
    const std::string head = "WARNING:  " + label + " Failed with the following error: \n";
    const size_t at = trace.find(head);
    if (at == std::string::npos)
        return false;
    const std::string tail = "\nPort: " + std::to_string(com) + "\n\r\n";
    return trace.find(tail, at + head.size() - 1) != std::string::npos;
}

TEST_F(SerialLink, CommandsGoOutAndAnswersComeBackAsLines)
{
    SerialTest::TraceWatch trace;
    ModemPort modem;
    ASSERT_TRUE(modem.Open(Port1, 9600, 'N', 8, 1));
    EXPECT_EQ(trace.Count("InitPort COM1 baud:9600 parity:'N' databit:8 stopbit:1 Ret:1\r\n"), 1) << trace.Text();
    EXPECT_EQ(trace.Count("WARNING"), 0) << trace.Text();

    EXPECT_TRUE(modem.WriteCommand("AT", 0));
    EXPECT_TRUE(WaitForLine(modem, "OK", 10000)) << SeenText();
    EXPECT_TRUE(Sim.WaitFor([](const std::vector<SimRecord>& r) { return HasCommand(r, "AT"); }, 5000));
    EXPECT_EQ(trace.Count("WRITE: AT\r\n"), 1) << trace.Text();

    EXPECT_TRUE(modem.WriteCommand("ATE0", 0));
    EXPECT_TRUE(WaitForLine(modem, "OK", 10000)) << SeenText();

    const uint64_t cpuBefore = SerialTest::ProcessCpuMs();
    Platform::SleepMs(1000);
    std::printf("CPU time over 1 s with the port open and the line quiet: %llu ms\n",
                static_cast<unsigned long long>(SerialTest::ProcessCpuMs() - cpuBefore));

    // 30 characters and Ctrl-Z: chunks of 12, 12 and 7.
    const std::string pdu = "00110004A110320008010400480069";
    EXPECT_TRUE(modem.WriteCommand("AT+CMGS=014", 0));
    EXPECT_TRUE(modem.WriteCommand(pdu.c_str(), ModemPort::CtrlZ));
    EXPECT_TRUE(WaitForLine(modem, "OK", 10000)) << SeenText();
    const std::vector<SimRecord> sms = Sim.Records(1, "sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_EQ(sms[0].pdu, pdu);
    EXPECT_EQ(sms[0].number, "0123");
    EXPECT_EQ(sms[0].text, "Hi");
    EXPECT_EQ(sms[0].length, 14);
    EXPECT_TRUE(sms[0].length_ok);
    EXPECT_TRUE(sms[0].ok);
    EXPECT_NE(std::find(Seen.begin(), Seen.end(), "+CMGS: " + std::to_string(sms[0].ref)), Seen.end()) << SeenText();
    EXPECT_EQ(trace.Count("WRITE: AT+CMGS=014\r\n"), 1);
    EXPECT_EQ(trace.Count("WRITE: " + pdu + "\r\n"), 1);

    // A PDU of 40 characters (41 bytes, four chunks) against a simulator that answers at once.
    const std::string pdu40 = "001100099121436587F900080106004800690021";
    EXPECT_TRUE(modem.WriteCommand("AT+CMGS=019", 0));
    const uint64_t start = Platform::MonotonicMs();
    EXPECT_TRUE(modem.WriteCommand(pdu40.c_str(), ModemPort::CtrlZ));
    const uint64_t took = Platform::MonotonicMs() - start;
    std::printf("WriteCommand of a 40-character PDU: %llu ms\n", static_cast<unsigned long long>(took));
    EXPECT_TRUE(WaitForLine(modem, "OK", 10000)) << SeenText();
    const std::vector<SimRecord> both = Sim.Records(1, "sms");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].pdu, pdu40);
    EXPECT_EQ(both[1].text, "Hi!");
    EXPECT_TRUE(both[1].ok);
    EXPECT_TRUE(modem.Close());
}

TEST_F(SerialLink, PortWithoutADeviceDoesNotOpen)
{
    SerialTest::TraceWatch trace;
    ModemPort modem;
    EXPECT_FALSE(modem.Open(MissingPort, 9600, 'N', 8, 1));
    EXPECT_EQ(modem.PortNumber(), -1);
    EXPECT_EQ(trace.Count("InitPort COM9 baud:9600 parity:'N' databit:8 stopbit:1 Ret:0\r\n"), 1) << trace.Text();
    EXPECT_EQ(trace.Count("WARNING"), 0) << trace.Text();
    // Before it, the device's path and the system's error in its own words, on one line.
    const std::string text = trace.Text();
    const size_t at = text.find("InitPort COM9: ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find("\r\n", at) - at);
    EXPECT_TRUE(line.find(" /nonexistent/morvik-serial-test-device did not open (error 2: No such file") !=
                    std::string::npos ||
                line.find(" \\\\.\\COM9 did not open (error ") != std::string::npos)
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_TRUE(modem.WriteCommand("AT", 0));
}

TEST_F(SerialLink, LineOf1025BytesIsQueuedAsItsFirst1023)
{
    ModemPort modem;
    ASSERT_TRUE(modem.Open(Port1, 9600, 'N', 8, 1));
    ASSERT_TRUE(Sim.SetMode(1, "longline 1025"));
    std::string digits;
    for (int i = 0; i < 1023; ++i)
        digits += static_cast<char>('0' + i % 10);
    EXPECT_TRUE(modem.WriteCommand("AT", 0));
    EXPECT_TRUE(WaitForLine(modem, digits, 10000)) << SeenText();
    EXPECT_TRUE(WaitForLine(modem, "OK", 10000)) << SeenText();
    EXPECT_TRUE(Sim.SetMode(1, "normal"));
}

// 9 data bits are refused by the settings parser everywhere. A rate of 0 is refused by the
// POSIX driver; Wine's may take it on a pty.
TEST_F(SerialLink, RejectedLineSettingsAreReportedAndThePortOpens)
{
    struct Row {
        int32_t Baud;
        int32_t DataBits;
        const char* Label;
        bool MayBeAccepted;
    };
    for (const Row& row : {Row{9600, 9, "BuildCommDCB()", false}, Row{0, 8, "SetCommState()", true}}) {
        SCOPED_TRACE(row.Label);
        SerialTest::TraceWatch trace;
        ModemPort modem;
        EXPECT_TRUE(modem.Open(Port1, row.Baud, 'N', row.DataBits, 1));
        const int reports = trace.Count("WARNING");
        if (reports == 0 && row.MayBeAccepted) {
            std::printf("%d baud: accepted by this platform\n", row.Baud);
        } else {
            EXPECT_EQ(reports, 1) << trace.Text();
            EXPECT_TRUE(HasReport(trace.Text(), row.Label, 1)) << trace.Text();
        }
        EXPECT_TRUE(modem.WriteCommand("AT", 0));
        EXPECT_TRUE(WaitForLine(modem, "OK", 10000)) << SeenText();
        EXPECT_TRUE(modem.Close());
    }
}

// The Windows rates without a termios constant, and any other, work on both platforms.
TEST_F(SerialLink, RatesWithoutATermiosConstantWork)
{
    for (int32_t baud : {14400, 28800, 56000, 128000, 256000, 12345}) {
        SCOPED_TRACE(baud);
        SerialTest::TraceWatch trace;
        ModemPort modem;
        EXPECT_TRUE(modem.Open(Port1, baud, 'N', 8, 1));
        EXPECT_EQ(trace.Count("WARNING"), 0) << trace.Text();
        EXPECT_TRUE(modem.WriteCommand("AT", 0));
        EXPECT_TRUE(WaitForLine(modem, "OK", 10000)) << SeenText();
        EXPECT_TRUE(modem.Close());
    }
}

// Runs last on COM2: the simulated modem stays gone.
TEST_F(SerialLink, UnpluggedModemIsReportedOnceWithoutSpinning)
{
    ModemPort modem;
    ASSERT_TRUE(modem.Open(Port2, 9600, 'N', 8, 1));
    EXPECT_TRUE(modem.WriteCommand("AT", 0));
    ASSERT_TRUE(WaitForLine(modem, "OK", 10000)) << SeenText();

    SerialTest::TraceWatch trace;
    ASSERT_TRUE(Sim.SetMode(2, "hangup"));
    const uint64_t hungUp = Platform::MonotonicMs();
    while (!modem.DeviceGone() && Platform::MonotonicMs() - hungUp < 10000)
        Platform::SleepMs(10);
    ASSERT_TRUE(modem.DeviceGone()) << trace.Text();
    std::printf("The driver knew the device gone after %llu ms\n",
                static_cast<unsigned long long>(Platform::MonotonicMs() - hungUp));

    const uint64_t cpuBefore = SerialTest::ProcessCpuMs();
    const uint64_t wallBefore = Platform::MonotonicMs();
    Platform::SleepMs(1000);
    const uint64_t cpu = SerialTest::ProcessCpuMs() - cpuBefore;
    std::printf("CPU time over %llu ms after the hang-up: %llu ms\n",
                static_cast<unsigned long long>(Platform::MonotonicMs() - wallBefore),
                static_cast<unsigned long long>(cpu));
    EXPECT_LT(cpu, 300u);

    const uint64_t writeStart = Platform::MonotonicMs();
    EXPECT_FALSE(modem.WriteCommand("AT+CMGS=014", 0));
    const uint64_t writeTook = Platform::MonotonicMs() - writeStart;
    std::printf("WriteCommand on the gone device returned after %llu ms\n",
                static_cast<unsigned long long>(writeTook));
    EXPECT_LT(writeTook, ModemPort::BusyLimitMs + 5000);

    const uint64_t closeStart = Platform::MonotonicMs();
    EXPECT_TRUE(modem.Close());
    EXPECT_LT(Platform::MonotonicMs() - closeStart, 5000u);

    const std::string text = trace.Text();
    EXPECT_EQ(trace.Count("WARNING"), 1) << text;
    EXPECT_EQ(trace.Count("\nPort: 2\n"), 1) << text;
    EXPECT_EQ(trace.Count("WRITE: AT+CMGS=014"), 0) << text;
}

}  // namespace
