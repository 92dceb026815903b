// The POSIX driver and the modem port over a real pseudo-terminal: the test holds the
// master side, the code under test opens the slave through Morvik.ini's [Devices] map.

#include "serial/LineRate.h"
#include "serial/ModemPort.h"
#include "serial/SerialPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "SerialTestSupport.h"
#include "support/Platform.h"

namespace {

const int Com = 5;  // port number 4
constexpr size_t ReadSize = 512;  // bytes per read of the master
const char MissingDevice[] = "/nonexistent/morvik-serial-test-device";

class PtyPair {
public:
    PtyPair()
    {
        char name[128] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) == 0)
            SlavePath = name;
    }
    ~PtyPair()
    {
        StopReading();
        CloseMaster();
        if (Slave >= 0)
            close(Slave);
    }
    // Reads the master as the bytes come, on a thread of its own, keeping each read.
    void StartReading()
    {
        Reading = true;
        Reader = std::thread([this] {
            while (Reading) {
                pollfd in = {Master, POLLIN, 0};
                if (poll(&in, 1, 20) <= 0)
                    continue;
                char buffer[ReadSize];
                const ssize_t n = read(Master, buffer, sizeof buffer);
                if (n <= 0)
                    continue;
                std::lock_guard<std::mutex> hold(Guard);
                Kept.emplace_back(buffer, static_cast<size_t>(n));
                KeptBytes += static_cast<size_t>(n);
                Arrived.notify_all();
            }
        });
    }
    void StopReading()
    {
        Reading = false;
        if (Reader.joinable())
            Reader.join();
    }
    // The reads kept so far, once total bytes have come or timeoutMs has passed.
    std::vector<std::string> TakeReads(size_t total, int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(Guard);
        Arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return KeptBytes >= total; });
        std::vector<std::string> reads;
        reads.swap(Kept);
        KeptBytes = 0;
        return reads;
    }
    void CloseMaster()
    {
        if (Master >= 0)
            close(Master);
        Master = -1;
    }
    void Send(const std::string& bytes) const
    {
        ASSERT_EQ(write(Master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Every read of the master within timeoutMs, or until total bytes have come.
    std::vector<std::string> Receive(size_t total, int timeoutMs) const
    {
        std::vector<std::string> reads;
        size_t got = 0;
        const uint64_t end = Platform::MonotonicMs() + static_cast<uint64_t>(timeoutMs);
        while (got < total) {
            const uint64_t now = Platform::MonotonicMs();
            if (now >= end)
                break;
            pollfd in = {Master, POLLIN, 0};
            if (poll(&in, 1, static_cast<int>(end - now)) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = read(Master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            reads.emplace_back(buffer, static_cast<size_t>(n));
            got += static_cast<size_t>(n);
        }
        return reads;
    }

    int Master = -1;
    int Slave = -1;  // kept open: the test reads the line settings through it
    std::string SlavePath;

private:
    std::atomic<bool> Reading{false};
    std::thread Reader;
    std::mutex Guard;
    std::condition_variable Arrived;
    std::vector<std::string> Kept;
    size_t KeptBytes = 0;
};



std::string Joined(const std::vector<std::string>& pieces)
{
    std::string all;
    for (const std::string& piece : pieces)
        all += piece;
    return all;
}

class ByteLog : public ByteReceiver {
public:
    void OnByte(uint8_t byte, int32_t comNumber) override
    {
        std::lock_guard<std::mutex> hold(Guard);
        Bytes += static_cast<char>(byte);
        LastCom = comNumber;
        Arrived.notify_all();
    }
    bool WaitFor(const std::string& bytes, int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(Guard);
        return Arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                [&] { return Bytes.find(bytes) != std::string::npos; });
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> hold(Guard);
        return Bytes;
    }
    int32_t Com()
    {
        std::lock_guard<std::mutex> hold(Guard);
        return LastCom;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(Guard);
        Bytes.clear();
    }

private:
    std::mutex Guard;
    std::condition_variable Arrived;
    std::string Bytes;
    int32_t LastCom = 0;
};

class SerialPortPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Pty.SlavePath.empty());
        mkdir(DirectoryDevice().c_str(), 0755);
        // Every COM port that a test opens is named here, so that none reaches a real device.
        ASSERT_TRUE(SerialTest::UseSettings("[Devices]\r\nCOM5=" + Pty.SlavePath + "\r\nCOM6=" +
                                            MissingDevice + "\r\nCOM7=" + DirectoryDevice() + "\r\n"));
    }
    static std::string DirectoryDevice() { return "/tmp/morvik-serial-test-not-a-device"; }

    // The event thread purges the input when it starts: the tests send only once bytes get
    // through, probing with a byte that is then forgotten.
    void AwaitReading()
    {
        for (int i = 0; i < 100; ++i) {
            Pty.Send("~");
            if (Received.WaitFor("~", 50))
                break;
        }
        ASSERT_TRUE(Received.WaitFor("~", 0));
        Received.Clear();
    }
    void AwaitReading(ModemPort& modem)
    {
        for (int i = 0; i < 100; ++i) {
            Pty.Send("PROBE\r\n");
            Platform::SleepMs(50);
            if (modem.TakeLine() == "PROBE")
                break;
        }
        while (!modem.TakeLine().empty()) {
        }
    }

    // The slave as a terminal leaves it for a shell: canonical, echoing, CR to LF, at speed.
    void MakeCooked(speed_t speed)
    {
        termios line = {};
        ASSERT_EQ(tcgetattr(Pty.Slave, &line), 0);
        line.c_iflag |= ICRNL | IXON;
        line.c_oflag |= OPOST | ONLCR;
        line.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        line.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        line.c_iflag &= ~static_cast<tcflag_t>(INPCK);
        cfsetispeed(&line, speed);
        cfsetospeed(&line, speed);
        ASSERT_EQ(tcsetattr(Pty.Slave, TCSANOW, &line), 0);
    }
    void ExpectRawLine()
    {
        termios line = {};
        ASSERT_EQ(tcgetattr(Pty.Slave, &line), 0);
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
        EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF), 0u);
        EXPECT_EQ(line.c_oflag & OPOST, 0u);
        EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD | HUPCL), static_cast<tcflag_t>(CLOCAL | CREAD | HUPCL));
        EXPECT_EQ(line.c_cc[VMIN], 1);
    }
    // Control bytes and line ends pass unchanged both ways, and nothing is echoed.
    void ExpectBytesPassUnchanged(SerialPort& port)
    {
        ASSERT_TRUE(port.Start());
        AwaitReading();
        const std::string in = "\r\nOK\r\n\x03\x04\x11\x13\x1a\x7f\r";
        Pty.Send(in);
        EXPECT_TRUE(Received.WaitFor(in, 5000));
        EXPECT_EQ(Received.Text(), in);
        const std::string out = "AT\r\n\x1a\x03";
        EXPECT_EQ(port.Write(out.data(), static_cast<uint8_t>(out.size())), SerialPort::WriteAccepted);
        // The probes of AwaitReading would come first if they were echoed.
        EXPECT_EQ(Joined(Pty.Receive(out.size(), 5000)), out);
        EXPECT_EQ(Joined(Pty.Receive(1, 100)), "");
        Received.Clear();
    }

    PtyPair Pty;
    ByteLog Received;
};

TEST_F(SerialPortPty, ReadsEveryByteInOrderAndHandsItOnWithTheComNumber)
{
    SerialTest::TraceWatch trace;
    SerialPort port;
    ASSERT_EQ(port.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask), 1);
    ASSERT_TRUE(port.Start());
    AwaitReading();
    const std::string stream = "AT\r\r\n\r\nOK\r\n" + std::string(600, 'q') + "\r\n";
    Pty.Send(stream);
    EXPECT_TRUE(Received.WaitFor(stream, 5000));
    EXPECT_EQ(Received.Text(), stream);
    EXPECT_EQ(Received.Com(), Com);
    port.Stop();
    // A pty has no modem-control lines: no warning for DTR and RTS.
    EXPECT_EQ(trace.Count("WARNING"), 0) << trace.Text();
}

TEST_F(SerialPortPty, AppliesTheLineSettingsRawWithoutFlowControl)
{
    SerialPort port;
    // A pty keeps 8 data bits without parity whatever it is asked; speed and stop bits it takes.
    ASSERT_EQ(port.InitPort(&Received, Com, 19200, 'E', 7, 2, ModemPort::EventMask), 1);
    termios line = {};
    ASSERT_EQ(tcgetattr(Pty.Slave, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B19200));
    EXPECT_NE(line.c_cflag & CSTOPB, 0u);
    EXPECT_NE(line.c_cflag & CLOCAL, 0u);
    EXPECT_NE(line.c_cflag & CREAD, 0u);
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    // DTR drops when the port is closed; with a parity, bytes that fail it are caught.
    EXPECT_NE(line.c_cflag & HUPCL, 0u);
    EXPECT_NE(line.c_iflag & INPCK, 0u);
    port.Stop();

    ASSERT_EQ(port.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask), 1);
    ASSERT_EQ(tcgetattr(Pty.Slave, &line), 0);
    EXPECT_NE(line.c_cflag & HUPCL, 0u);
    EXPECT_EQ(line.c_iflag & INPCK, 0u);
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
}

// Every rate that the device takes is set, also those without a B-constant (the Windows
// rates 14400, 28800, 56000, 128000, 256000, or any other); the line is raw at each.
TEST_F(SerialPortPty, AnyRateTheDeviceTakesIsSetOnARawLine)
{
    for (uint32_t rate : {9600u, 14400u, 28800u, 56000u, 115200u, 128000u, 256000u, 12345u, 4000000u}) {
        SCOPED_TRACE(rate);
        MakeCooked(B4800);
        SerialTest::TraceWatch trace;
        SerialPort port;
        ASSERT_EQ(port.InitPort(&Received, Com, static_cast<int32_t>(rate), 'N', 8, 1, ModemPort::EventMask), 1);
        EXPECT_EQ(trace.Count("WARNING"), 0) << trace.Text();
        uint32_t now = 0;
        ASSERT_TRUE(LineRate::Get(Pty.Slave, now));
        EXPECT_EQ(now, rate);
        ExpectRawLine();
        ExpectBytesPassUnchanged(port);
        port.Stop();
    }
}

// Settings that are refused are reported, and the port is raw at its former rate and frame.
TEST_F(SerialPortPty, RefusedSettingsLeaveARawLineAtTheFormerRate)
{
    struct Row {
        int32_t Baud;
        char Parity;
        int32_t DataBits;
        int32_t StopBits;
        const char* Report;
    };
    const Row rows[] = {
        {9600, 'N', 9, 1, "BuildCommDCB()"}, {9600, 'N', 8, 0, "BuildCommDCB()"},
        {9600, 'X', 8, 1, "BuildCommDCB()"}, {-9600, 'N', 8, 1, "BuildCommDCB()"},
        {0, 'E', 7, 2, "SetCommState()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.Baud) + row.Parity + std::to_string(row.DataBits) + std::to_string(row.StopBits));
        MakeCooked(B4800);
        SerialTest::TraceWatch trace;
        SerialPort port;
        ASSERT_EQ(port.InitPort(&Received, Com, row.Baud, row.Parity, row.DataBits, row.StopBits,
                                ModemPort::EventMask), 1);
        const std::string report = std::string("WARNING:  ") + row.Report +
                                   " Failed with the following error: \nInvalid argument\nPort: 5\n\r\n";
        EXPECT_EQ(trace.Count(report), 1) << trace.Text();
        EXPECT_EQ(trace.Count("WARNING"), 1) << trace.Text();
        termios line = {};
        ASSERT_EQ(tcgetattr(Pty.Slave, &line), 0);
        EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B4800));
        EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B4800));
        EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
        EXPECT_EQ(line.c_iflag & INPCK, 0u);
        ExpectRawLine();
        ExpectBytesPassUnchanged(port);
        port.Stop();
    }
}

TEST_F(SerialPortPty, RejectedLineSettingsAreReportedAndThePortStillOpens)
{
    struct Row {
        int32_t Baud;
        int32_t DataBits;
        const char* Report;
    };
    for (const Row& row : {Row{0, 8, "SetCommState()"}, Row{9600, 9, "BuildCommDCB()"}}) {
        SCOPED_TRACE(row.Report);
        SerialTest::TraceWatch trace;
        SerialPort port;
        EXPECT_EQ(port.InitPort(&Received, Com, row.Baud, 'N', row.DataBits, 1, ModemPort::EventMask), 1);
        const std::string report = std::string("WARNING:  ") + row.Report +
                                   " Failed with the following error: \nInvalid argument\nPort: 5\n\r\n";
        EXPECT_EQ(trace.Count(report), 1) << trace.Text();
        EXPECT_EQ(trace.Count("WARNING"), 1) << trace.Text();
        EXPECT_EQ(port.Write("AT\r", 3), SerialPort::WriteAccepted);
    }
}

TEST_F(SerialPortPty, DeviceThatCannotBeOpenedGivesZeroWithoutAReport)
{
    SerialTest::TraceWatch trace;
    for (int com : {6, 7}) {
        SerialPort port;
        EXPECT_EQ(port.InitPort(&Received, com, 9600, 'N', 8, 1, ModemPort::EventMask), 0) << "COM" << com;
        EXPECT_EQ(port.Write("AT\r", 3), SerialPort::WriteRefused);
        port.Stop();
        port.Stop();
    }
    EXPECT_EQ(trace.Count("WARNING"), 0) << trace.Text();
}

TEST_F(SerialPortPty, PortInUseIsNotOpenedASecondTime)
{
    SerialPort first;
    SerialPort second;
    ASSERT_EQ(first.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask), 1);
    EXPECT_EQ(second.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask), 0);
    first.Stop();
    EXPECT_EQ(second.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask), 1);
}

TEST_F(SerialPortPty, StartPurgesInputThatCameBefore)
{
    SerialPort port;
    ASSERT_EQ(port.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask), 1);
    Pty.Send("stale bytes\r\n");
    Platform::SleepMs(100);
    ASSERT_TRUE(port.Start());
    for (int i = 0; i < 100 && !Received.WaitFor("~", 50); ++i)
        Pty.Send("~");
    Pty.Send("OK\r\n");
    EXPECT_TRUE(Received.WaitFor("OK\r\n", 5000));
    const std::string text = Received.Text();
    EXPECT_EQ(text.substr(text.find_first_not_of('~')), "OK\r\n");
}

// What came and has not been read yet stays to be read when a hand-off is written: it may
// be a PDU's prompt, or an answer that an earlier command still owes. The event thread here
// watches no input, so the bytes stay queued.
TEST_F(SerialPortPty, AHandOffLeavesWhatCameUnread)
{
    SerialPort port;
    ASSERT_EQ(port.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask & ~SerialPort::EventRxChar), 1);
    ASSERT_TRUE(port.Start());
    const auto queued = [&] {
        int count = -1;
        ioctl(Pty.Slave, FIONREAD, &count);
        return count;
    };
    // Once a hand-off is through, the event thread's start (and its purge) is behind us.
    ASSERT_EQ(port.Write("AT\r", 3), SerialPort::WriteAccepted);
    ASSERT_EQ(Joined(Pty.Receive(3, 5000)), "AT\r");
    Pty.Send("\r\n> ");
    for (int i = 0; i < 100 && queued() < 4; ++i)
        Platform::SleepMs(10);
    ASSERT_EQ(queued(), 4);

    ASSERT_EQ(port.Write("0011", 4), SerialPort::WriteAccepted);
    EXPECT_EQ(Joined(Pty.Receive(4, 5000)), "0011");
    EXPECT_EQ(queued(), 4) << "the prompt is still there to be read";
    port.Stop();
}

TEST_F(SerialPortPty, OneHandOffAtATime)
{
    SerialPort port;
    EXPECT_EQ(port.Write("AT\r", 3), SerialPort::WriteRefused);
    ASSERT_EQ(port.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask), 1);
    EXPECT_EQ(port.Write("AT\r", 0), SerialPort::WriteRefused);
    // No event thread yet: the first hand-off waits, the second finds the driver busy.
    EXPECT_EQ(port.Write("ABC", 3), SerialPort::WriteAccepted);
    EXPECT_EQ(port.Write("XYZ", 3), SerialPort::WriteBusy);
    ASSERT_TRUE(port.Start());
    EXPECT_EQ(Joined(Pty.Receive(3, 5000)), "ABC");

    int answer = SerialPort::WriteBusy;
    for (int i = 0; i < 500 && answer == SerialPort::WriteBusy; ++i) {
        answer = port.Write("XYZ", 3);
        if (answer == SerialPort::WriteBusy)
            Platform::SleepMs(10);
    }
    EXPECT_EQ(answer, SerialPort::WriteAccepted);
    EXPECT_EQ(Joined(Pty.Receive(3, 5000)), "XYZ");
    EXPECT_EQ(Joined(Pty.Receive(1, 300)), "");

    port.Stop();
    EXPECT_EQ(port.Write("AT\r", 3), SerialPort::WriteRefused);
}

TEST_F(SerialPortPty, StopRightAfterStartAndRepeatedStops)
{
    SerialPort never;
    never.Stop();
    never.Stop();
    SerialPort port;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(port.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask), 1);
        ASSERT_TRUE(port.Start());
        port.Stop();
    }
    port.Stop();
}

TEST_F(SerialPortPty, HungUpDeviceIsReportedOnceAndTheThreadGoesQuiet)
{
    SerialTest::TraceWatch trace;
    SerialPort port;
    ASSERT_EQ(port.InitPort(&Received, Com, 9600, 'N', 8, 1, ModemPort::EventMask), 1);
    ASSERT_TRUE(port.Start());
    AwaitReading();
    Pty.Send("OK\r\n");
    ASSERT_TRUE(Received.WaitFor("OK\r\n", 5000));

    Pty.CloseMaster();
    const uint64_t end = Platform::MonotonicMs() + 5000;
    while (!port.DeviceGone() && Platform::MonotonicMs() < end)
        Platform::SleepMs(10);
    ASSERT_TRUE(port.DeviceGone());

    const uint64_t cpuBefore = SerialTest::ProcessCpuMs();
    Platform::SleepMs(1000);
    const uint64_t cpuUsed = SerialTest::ProcessCpuMs() - cpuBefore;
    std::printf("CPU time of the process in the second after the hang-up: %llu ms\n",
                static_cast<unsigned long long>(cpuUsed));
    EXPECT_LT(cpuUsed, 200u);

    EXPECT_EQ(trace.Count("WARNING"), 1) << trace.Text();
    EXPECT_EQ(trace.Count("Port: 5\n"), 1) << trace.Text();
    EXPECT_EQ(port.Write("AT\r", 3), SerialPort::WriteRefused);
    const uint64_t stopStart = Platform::MonotonicMs();
    port.Stop();
    EXPECT_LT(Platform::MonotonicMs() - stopStart, 2000u);
    EXPECT_EQ(trace.Count("WARNING"), 1) << trace.Text();
}

// The modem port over the same pty: commands leave in chunks of at most 12 bytes.
class ModemPortPty : public SerialPortPty {};


// Where the reads of the master that emptied it end, counted from the first byte (a read
// that filled its buffer may have left bytes behind).
std::vector<size_t> DrainingReadEnds(const std::vector<std::string>& reads)
{
    std::vector<size_t> ends;
    size_t at = 0;
    for (const std::string& read : reads) {
        at += read.size();
        if (read.size() < ReadSize)
            ends.push_back(at);
    }
    return ends;
}

TEST_F(ModemPortPty, WritesCommandsInChunksOfTwelve)
{
    SerialTest::TraceWatch trace;
    Pty.StartReading();
    ModemPort modem;
    ASSERT_TRUE(modem.Open(Com - 1, 9600, 'N', 8, 1));
    EXPECT_EQ(modem.PortNumber(), Com - 1);
    EXPECT_EQ(trace.Count("InitPort COM5 baud:9600 parity:'N' databit:8 stopbit:1 Ret:1\r\n"), 1) << trace.Text();

    struct Row {
        std::string Text;
        int32_t Terminator;
        std::vector<size_t> ChunkEnds;
    };
    const std::string pdu = "00110004A110320008010400480069";  // 30 characters
    const Row rows[] = {
        {"AT", 0, {3}},
        {pdu, ModemPort::CtrlZ, {12, 24, 31}},
        {"AT+CMGF=0;&W", 0, {12, 13}},
        {"", 0, {1}},
        {std::string(2000, 'A'), 7, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text.substr(0, 20));
        std::string expected = row.Text.substr(0, 1023) + (row.Terminator == ModemPort::CtrlZ ? '\x1a' : '\r');
        EXPECT_TRUE(modem.WriteCommand(row.Text.c_str(), row.Terminator));
        const std::vector<std::string> reads = Pty.TakeReads(expected.size(), 30000);
        EXPECT_EQ(Joined(reads), expected);
        // A read may take chunks that came close together, never part of one.
        std::vector<size_t> chunkEnds = row.ChunkEnds;
        if (chunkEnds.empty()) {
            for (size_t end = 12; end < expected.size(); end += 12)
                chunkEnds.push_back(end);
            chunkEnds.push_back(expected.size());
        }
        for (size_t end : DrainingReadEnds(reads))
            EXPECT_NE(std::find(chunkEnds.begin(), chunkEnds.end(), end), chunkEnds.end()) << "a read ends at " << end;
        std::printf("\"%s\": reads of", row.Text.substr(0, 20).c_str());
        for (const std::string& read : reads)
            std::printf(" %zu", read.size());
        std::printf("\n");
        EXPECT_EQ(trace.Count("WRITE: " + row.Text + "\r\n"), 1);
    }
    EXPECT_TRUE(modem.Close());
}

// The far end reads the chunks only after the whole command has been handed over: no
// chunk may take the ones written before it.
TEST_F(ModemPortPty, ChunksWaitingForASlowReaderAreNotLost)
{
    ModemPort modem;
    ASSERT_TRUE(modem.Open(Com - 1, 9600, 'N', 8, 1));
    const std::string pdu = "001100099121436587F90008010400480069";
    EXPECT_TRUE(modem.WriteCommand(pdu.c_str(), ModemPort::CtrlZ));
    EXPECT_EQ(Joined(Pty.Receive(pdu.size() + 1, 5000)), pdu + "\x1a");
}

TEST_F(ModemPortPty, ReceivedLinesAreQueuedWithoutTheirEnds)
{
    ModemPort modem;
    ASSERT_TRUE(modem.Open(Com - 1, 9600, 'N', 8, 1));
    AwaitReading(modem);
    Pty.Send("AT\r\r\n\r\nOK\r\n+CSCA: \"+15550100000\",145\r\n");
    std::vector<std::string> lines;
    const uint64_t end = Platform::MonotonicMs() + 5000;
    while (lines.size() < 3 && Platform::MonotonicMs() < end) {
        std::string line = modem.TakeLine();
        if (line.empty())
            Platform::SleepMs(10);
        else
            lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"AT\r", "OK", "+CSCA: \"+15550100000\",145"}));
}

TEST_F(ModemPortPty, OpenTwiceKeepsTheFirstSettingsAndMissingDeviceFails)
{
    ModemPort modem;
    ASSERT_TRUE(modem.Open(Com - 1, 9600, 'N', 8, 1));
    SerialTest::TraceWatch trace;
    EXPECT_TRUE(modem.Open(Com - 1, 115200, 'E', 7, 2));
    EXPECT_EQ(trace.Count("InitPort"), 0) << trace.Text();

    ModemPort missing;
    EXPECT_FALSE(missing.Open(5, 9600, 'N', 8, 1));
    EXPECT_EQ(missing.PortNumber(), -1);
    EXPECT_EQ(trace.Count("InitPort COM6 baud:9600 parity:'N' databit:8 stopbit:1 Ret:0\r\n"), 1) << trace.Text();
    EXPECT_TRUE(missing.WriteCommand("AT", 0));
}

TEST_F(ModemPortPty, UnpluggedModemEndsWritesAtOnce)
{
    ModemPort modem;
    ASSERT_TRUE(modem.Open(Com - 1, 9600, 'N', 8, 1));
    Pty.CloseMaster();
    const uint64_t end = Platform::MonotonicMs() + 5000;
    while (!modem.DeviceGone() && Platform::MonotonicMs() < end)
        Platform::SleepMs(10);
    ASSERT_TRUE(modem.DeviceGone());
    const uint64_t start = Platform::MonotonicMs();
    EXPECT_FALSE(modem.WriteCommand("AT+CMGS=014", 0));
    EXPECT_LT(Platform::MonotonicMs() - start, 1000u);
    EXPECT_TRUE(modem.Close());
    EXPECT_FALSE(modem.DeviceGone());
}

}  // namespace
