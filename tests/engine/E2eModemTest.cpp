// The library driving simulated modems the way a host uses it: the opening's commands, a
// long message cut into pieces, national numbers, failed sends, close requests, two ports,
// the refusal of control characters in a phone text, and a modem that goes away.
#include <chrono>
#include <thread>

#include "EngineMode.h"
#include "HostPlatform.h"
#include "SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class E2eModem : public SimFixture {
protected:
    // Opens ports 0 and 1 and holds the worker in a 3 s answer of port 1.
    void HoldTheWorkerOnPortOne(MorvikHost& host)
    {
        ASSERT_EQ(1, host->OpenSms(0));
        ASSERT_EQ(1, host->OpenSms(1));
        Sim.Clear();
        ASSERT_TRUE(Sim.SetMode(2, "slow 3000"));
        EXPECT_EQ(1, host->SendSms(1, 0, "+222", "Hold"));
        ASSERT_TRUE(WaitForMessages(2, 1, 20000)) << "the worker is in the wait for port 1";
    }
};

const std::vector<std::string> OpeningCommands = {
    "AT", "ATE0", "AT+CGMI", "AT+CGMM", "AT+CSCA?", "AT+CMGF=0", "AT+CSCS=\"GSM\"", "AT+CSMP=17,167,0,8",
};

TEST_F(E2eModem, OpensAHealthyModemAndSendsALongMessageInThreePieces)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();

    EXPECT_EQ(1, host->OpenSms(0));
    EXPECT_EQ(0, host->GetSmsError());
    EXPECT_EQ(OpeningCommands, Commands(1));
    EXPECT_TRUE(host.WaitForLog("ATComm::ThreadFun Start", 5000));
    EXPECT_EQ("", MissingInOrder(host.Log(), {
                                                 "InitPort COM1 baud:9600 parity:'N' databit:8 stopbit:1 Ret:1",
                                                 "WRITE: AT",
                                                 "WRITE: ATE0",
                                                 "WRITE: AT+CGMI",
                                                 "WRITE: AT+CGMM",
                                                 "WRITE: AT+CSCA?",
                                                 "READ: +CSCA: \"+4915551234567\",145 | OK | ",
                                                 "Message Center = 4915551234567 ",
                                                 "WRITE: AT+CMGF=0",
                                                 "WRITE: AT+CSCS=\"GSM\"",
                                                 "WRITE: AT+CSMP=17,167,0,8",
                                                 "Open Port 0 Success ",
                                             }));
    EXPECT_EQ(0, host.Count("Test AT Cmd Fail"));

    Sim.Clear();
    const std::string text = AsciiText(150);
    EXPECT_EQ(1, host->SendSms(0, 42, "+123456789", text.c_str()));
    ASSERT_TRUE(WaitForMessages(1, 3, 60000));
    const std::vector<SimRecord> messages = Messages(1);
    ASSERT_EQ(3u, messages.size());
    const std::string pieces[] = {text.substr(0, 70), text.substr(70, 70), text.substr(140)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i], messages[i].text) << i;
        EXPECT_EQ("+123456789", messages[i].number) << i;
        EXPECT_EQ("91", messages[i].toa) << i;
        EXPECT_TRUE(messages[i].ok && messages[i].length_ok) << messages[i].raw;
    }
    ASSERT_TRUE(host.WaitForLog("Send Msg +123456789 [" + pieces[2] + "] Success", 10000));
    EXPECT_EQ("", MissingInOrder(host.Log(), {
                                                 "Send Msg +123456789 [" + pieces[0] + "] Success",
                                                 "Send Msg +123456789 [" + pieces[1] + "] Success",
                                                 "Send Msg +123456789 [" + pieces[2] + "] Success",
                                             }));
    EXPECT_EQ(1, host.Count("InitPort COM1 ", true)) << "the open port is not opened again";

    // National numbers: address type A1, the exact PDU and its announced length.
    Sim.Clear();
    EXPECT_EQ(1, host->SetSmsNationalMode(0));
    EXPECT_EQ(1, host->SendSms(0, 0, "0123", "Hi"));
    ASSERT_TRUE(WaitForMessages(1, 1, 20000));
    const SimRecord national = Messages(1).at(0);
    EXPECT_EQ("A1", national.toa);
    EXPECT_EQ("00110004A110320008010400480069", national.pdu);
    EXPECT_EQ(14, national.length);
    EXPECT_EQ(std::vector<std::string>{"AT+CMGS=014"}, Commands(1));
    EXPECT_EQ(0, host->GetSmsError());
}

// The [Port] section is read at every opening (names without regard to case), and a port
// that is open already keeps the settings it was opened with.
TEST_F(E2eModem, PortSettingsAreReadAtEveryOpening)
{
    HostDir::Settings settings;
    settings.PortLines = {"baud=19200", "parity=1", "databit=7", "stopbit=2"};
    MorvikHost host(MORVIK_LIBRARY_FILE, settings);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    EXPECT_EQ(1, host->OpenSms(0));
    EXPECT_EQ(1, host.Count("InitPort COM1 baud:19200 parity:'O' databit:7 stopbit:2 Ret:1"));

    settings.PortLines = {"Baud=4800", "PARITY=7"};
    host.Dir().WriteSettings(settings);
    EXPECT_EQ(1, host->OpenSms(0));
    EXPECT_EQ(1, host.Count("InitPort COM1 ", true)) << "an open port is not opened again";
    EXPECT_EQ(2, host.Count("Open Port 0 Success ")) << "but its modem is set up again";
    EXPECT_EQ(1, host->OpenSms(1));
    EXPECT_EQ(1, host.Count("InitPort COM2 baud:4800 parity:'N' databit:8 stopbit:1 Ret:1"));

    settings.PortLines = {"parity=2"};
    host.Dir().WriteSettings(settings);
    EXPECT_EQ(1, host->OpenSms(2));
    EXPECT_EQ(1, host.Count("InitPort COM3 baud:9600 parity:'E' databit:8 stopbit:1 Ret:1"));
    EXPECT_EQ(0, host->GetSmsError());
}

// A message is cut at character boundaries: a UTF-8 character that would straddle byte 70
// moves whole into the next piece.
TEST_F(E2eModem, MessagesAreCutAtCharacterBoundaries)
{
    if (!HostPlatform::AnsiCodePageIsUtf8()) {
        GTEST_SKIP() << "a single-byte ANSI code page here; the cut in double-byte code pages is the encoder's test";
    }
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    Sim.Clear();
    const std::string text = std::string(69, 'a') + "\xC3\xA9" "bc";
    EXPECT_EQ(1, host->SendSms(0, 0, "+123", text.c_str()));
    ASSERT_TRUE(WaitForMessages(1, 2, 30000));
    const std::vector<SimRecord> messages = Messages(1);
    EXPECT_EQ(std::string(69, 'a'), messages[0].text);
    EXPECT_EQ("\xC3\xA9" "bc", messages[1].text);
}

TEST_F(E2eModem, FailedSendsSetCodeFiveAndTheNextMessageStillGoes)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));

    struct Case {
        const char* mode;
        const char* text;
        const char* answer;
    };
    const Case cases[] = {
        {"error cmgs", "Refused", "ERROR"},
        {"cms 500", "Rejected", "+CMS ERROR: 500"},
    };
    for (const Case& c : cases) {
        Sim.Clear();
        ASSERT_TRUE(Sim.SetMode(1, c.mode));
        EXPECT_EQ(1, host->SendSms(0, 0, "+123456789", c.text));
        EXPECT_TRUE(host.WaitForLog(std::string("Send Msg +123456789 [") + c.text + "] Fail", 20000)) << c.mode;
        EXPECT_EQ(5, host->GetSmsError()) << c.mode;
        // Without a prompt, fast pacing never writes the PDU.
        if (EngineMode::FastPacing() && std::string(c.mode) == "error cmgs") continue;
        ASSERT_EQ(1u, Messages(1).size()) << c.mode;
        EXPECT_EQ(c.answer, Messages(1)[0].answer) << c.mode;
    }

    ASSERT_TRUE(Sim.SetMode(1, "normal"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+123456789", "Fine again"));
    EXPECT_TRUE(host.WaitForLog("Send Msg +123456789 [Fine again] Success", 20000));
    EXPECT_EQ(5, host->GetSmsError()) << "a success does not reset the code";
}

// A phone text goes into the PDU as it stands: a control character would end it (a CR or a
// Ctrl-Z, and what follows is taken as commands), a letter sends to another number, a byte
// above 0x7F becomes a control character on a 7-bit line, and more than 20 digits do not
// fit an address. Only "+" and 1 to 20 digits are sent.
TEST_F(E2eModem, PhoneTextsThatAreNotNumbersAreRefused)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    Sim.Clear();

    const std::string phones[] = {
        "123\rAT+CMGD=1,4", "123\r\n", "12\n3", "123\x1a" "ATZ", "123\x1b", "\x7f" "123", "1\t2", std::string("12\x01", 3),
        "+12a4", "12 34", std::string(21, '1'), std::string(300, '1'), std::string(1100, '1'), "\x9a\x8d\x9b",
    };
    for (const std::string& phone : phones) EXPECT_EQ(0, host->SendSms(0, 0, phone.c_str(), "Hi")) << phone;
    EXPECT_EQ(0, host->GetSmsError());
    EXPECT_EQ(1, host->SendSms(0, 0, "+4917012345", "Plain number"));
    ASSERT_TRUE(host.WaitForLog("Send Msg +4917012345 [Plain number] Success", 20000));
    EXPECT_EQ(1u, Messages(1).size());
    for (const std::string& command : Commands(1)) EXPECT_EQ(0u, command.find("AT+CMGS=")) << command;
}

TEST_F(E2eModem, AMissingDeviceGivesCodeFourAndQueuesNothing)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();

    EXPECT_EQ(0, host->OpenSms(7));
    EXPECT_EQ(4, host->GetSmsError());
    EXPECT_EQ("", MissingInOrder(host.Log(), {
                                                 "InitPort COM8 baud:9600 parity:'N' databit:8 stopbit:1 Ret:0",
                                                 "ClosePort 7 ",
                                             }));
    ASSERT_EQ(1, host->OpenSms(0));
    EXPECT_EQ(4, host->GetSmsError());
    EXPECT_EQ(0, host->SendSms(7, 0, "+123", "Nowhere"));
    EXPECT_EQ(4, host->GetSmsError());
    EXPECT_EQ(2, host.Count("ClosePort 7 ")) << "SendSms tried the opening once more";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(0, host.Count("Send Msg +123 [Nowhere]", true));
}

// The worker is held by a slow answer on port 1 while port 0 gets a message and its close
// request: the close comes first in the worker's next pass, and the pieces are dropped
// without a word.
TEST_F(E2eModem, CloseRightAfterSendDropsThePiecesSilently)
{
    if (EngineMode::WorkerPerPort()) GTEST_SKIP() << "port 0's own worker is not held by port 1 (E2eFastMode covers it)";
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    HoldTheWorkerOnPortOne(host);
    ASSERT_FALSE(HasFatalFailure());
    const std::string text = AsciiText(150, 'x');
    EXPECT_EQ(1, host->SendSms(0, 0, "+111", text.c_str()));
    EXPECT_EQ(1, host->CloseSms(0));
    EXPECT_EQ(1, host->CloseSms(0));

    ASSERT_TRUE(host.WaitForLog("ClosePort 0 ", 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<std::string> log = host.Log();
    EXPECT_EQ("", MissingInOrder(log, {"Send Msg +222 [Hold] Success", "ClosePort 0 "}));
    EXPECT_EQ(1, host.Count("ClosePort 0 ")) << "the second request finds the port closed";
    EXPECT_EQ(0, host.Count("Send Msg +111 ", true));
    EXPECT_TRUE(Messages(1).empty());
    EXPECT_EQ(0, host->GetSmsError());

    // The slot is empty again: the next SendSms opens the port anew.
    ASSERT_TRUE(Sim.SetMode(2, "normal"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+111", "Reopened"));
    EXPECT_EQ(2, host.Count("Open Port 0 Success "));
    EXPECT_TRUE(host.WaitForLog("Send Msg +111 [Reopened] Success", 20000));
}

// An opening right after a close request for the same port serves that close first, as the
// worker would have, and then opens anew. Before: the opening ran its exchange while the
// worker closed the port under it (code 6), and the host was left with a closed port.
TEST_F(E2eModem, OpenRightAfterCloseServesTheCloseFirstThenOpensAnew)
{
    if (EngineMode::WorkerPerPort()) GTEST_SKIP() << "port 0's own worker is not held by port 1";
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    HoldTheWorkerOnPortOne(host);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(1, host->SendSms(0, 0, "+111", "Queued before the close"));
    EXPECT_EQ(1, host->CloseSms(0));
    EXPECT_EQ(1, host->OpenSms(0));
    EXPECT_EQ(0, host->GetSmsError());
    EXPECT_EQ("", MissingInOrder(host.Log(), {"ClosePort 0 ", "Open Port 0 Success "}));

    ASSERT_TRUE(host.WaitForLog("Send Msg +222 [Hold] Success", 20000));
    EXPECT_EQ(1, host->SendSms(0, 0, "+111", "After the opening"));
    EXPECT_TRUE(host.WaitForLog("Send Msg +111 [After the opening] Success", 20000));
    EXPECT_EQ(1, host.Count("ClosePort 0 ")) << "nothing closed the port under the host";
    EXPECT_EQ(0, host.Count("Send Msg +111 [Queued before the close]", true));
}

// A library installed where its users cannot write finds its settings and writes its log in
// the directory that MORVIK_HOME names; unset, beside itself as always.
TEST_F(E2eModem, MorvikHomeNamesTheDirectoryOfTheSettingsAndTheLog)
{
    HostDir::Settings logOff;
    logOff.ToFile = 0;
    HostDir home(MORVIK_LIBRARY_FILE);
    HostPlatform::SetEnvironment("MORVIK_HOME", home.Path().c_str());
    {
        MorvikHost host(MORVIK_LIBRARY_FILE, logOff);
        ASSERT_TRUE(host.Loaded()) << host.LoadError();
        EXPECT_EQ(1, host->OpenSms(0));
        EXPECT_EQ(0, host->GetSmsError());
        EXPECT_FALSE(host.Dir().LogExists()) << "the settings beside the library are not read";
        EXPECT_EQ("", MissingInOrder(home.LogLines(), {"Open Port 0 Success "}));
        host->FreeSmsRes();
    }
    HostPlatform::SetEnvironment("MORVIK_HOME", "");
}

// [Text] CodePage=65001 makes a Windows host's texts UTF-8, as they are on Linux anyway: a
// Cyrillic text goes out as it is, whatever the system's code page. A text whose bytes are
// not all characters still goes, with a trace line that says so.
TEST_F(E2eModem, CodePage65001ReadsTextsAsUtf8)
{
    HostDir::Settings settings;
    settings.TextLines = {"CodePage=65001"};
    MorvikHost host(MORVIK_LIBRARY_FILE, settings);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    Sim.Clear();
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // "Привет"
    EXPECT_EQ(1, host->SendSms(0, 0, "+4917012345", cyrillic.c_str()));
    EXPECT_EQ(1, host->SendSms(0, 0, "+4917012345", "Half \xD0 a character"));
    ASSERT_TRUE(WaitForMessages(1, 2, 20000));
    EXPECT_EQ(cyrillic, Messages(1)[0].text);
    EXPECT_EQ("Half \xEF\xBF\xBD a character", Messages(1)[1].text);
    EXPECT_EQ(1, host.Count("SendSms port:0 phone:+4917012345: the text is not all in code page 65001; "
                            "what is not is replaced"));
}

TEST_F(E2eModem, TwoPortsEachGetTheirOwnMessages)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->OpenSms(1));
    Sim.Clear();
    EXPECT_EQ(1, host->SendSms(0, 0, "+111", "to one"));
    EXPECT_EQ(1, host->SendSms(1, 0, "+222", "to two"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+111", "again one"));
    ASSERT_TRUE(WaitForMessages(1, 2, 30000));
    ASSERT_TRUE(WaitForMessages(2, 1, 30000));
    const std::vector<SimRecord> one = Messages(1);
    const std::vector<SimRecord> two = Messages(2);
    ASSERT_EQ(2u, one.size());
    ASSERT_EQ(1u, two.size());
    EXPECT_EQ("to one", one[0].text);
    EXPECT_EQ("again one", one[1].text);
    EXPECT_EQ("to two", two[0].text);
    EXPECT_EQ("+222", two[0].number);
    EXPECT_EQ(1, host->FreeSmsRes());
    EXPECT_EQ("", MissingInOrder(host.Log(), {"ATComm::ThreadFun End", "ClosePort 0 ", "ClosePort 1 "}));
}

// A modem that goes away (an unplugged USB modem): the driver knows, so the pieces queued
// for it fail at once instead of waiting out the send bound one after another, and the
// other ports go on.
TEST_F(E2eModem, PiecesForAVanishedModemFailAtOnce)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->OpenSms(3));
    ASSERT_TRUE(Sim.SetMode(4, "hangup"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const std::string text = AsciiText(150, 'g');
    const auto start = Clock::now();
    EXPECT_EQ(1, host->SendSms(3, 0, "+444", text.c_str()));
    EXPECT_EQ(1, host->SendSms(0, 0, "+111", "Still here"));
    EXPECT_TRUE(host.WaitForLog("Send Msg +111 [Still here] Success", 60000));
    const long long elapsed = MsSince(start);
    EXPECT_EQ(3, host.Count("Send Msg +444 [", true));
    for (const std::string& line : host.Log()) {
        if (line.compare(0, 15, "Send Msg +444 [") == 0) {
            EXPECT_NE(std::string::npos, line.find("] Fail")) << line;
        }
    }
    EXPECT_EQ(5, host->GetSmsError());
    std::printf("three pieces for a vanished modem and one healthy piece: %lld ms\n", elapsed);
    EXPECT_LT(elapsed, 30000) << "each piece must not wait out the send bound";
}

}  // namespace
