// The modem simulator driven over its pty as a modem user would, and steered through its
// control socket (run by with-modemsim.sh with COM3 and COM4).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ModemLine.h"
#include "SimClient.h"

namespace {

// Sends AT commands and raw PDUs to two simulated modems and checks both the text that comes back
// and the records the simulator keeps of it. The answers are read through ModemLine, while
// SimClient sets modes, scripts and resets and hands back the records. Most tests switch the echo
// off first, so that an answer can be compared as a whole, then look up the matching record. The
// simulator outlives the single test: SetUp restores the modes and the echo and empties the
// records, but message references go on counting from test to test.
constexpr int kCom = 3;
constexpr int kOtherCom = 4;
const std::string kOk = "\r\nOK\r\n";

// Octet by octet: 00 for no service centre, 11 for a submit with a relative validity period, 00,
// then 09 digits of type 91 with each pair swapped and an F as filler, 00, data coding 08,
// validity 01, and 04 octets of UCS-2. That makes 18 octets. AT+CMGS does not count the service
// centre field, here the single 00, so the length to announce is 017.
const char* const kHiPdu = "001100099121436587F90008010400480069";  // +123456789, "Hi"
// Type A1 and four digits, which need no filler: 0123 is packed as 10 32. The 15 octets less the
// service centre octet give the length 014.
const char* const kNationalPdu = "00110004A110320008010400480069";  // 0123, "Hi"

// GoogleTest builds a new fixture object for each test, so the line is opened afresh every time,
// while the modem behind it keeps whatever state SetUp does not put back.
class ModemSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SimClient::Available()) << "run through with-modemsim.sh";
        ASSERT_TRUE(sim.SetMode(kCom, "normal"));
        ASSERT_TRUE(sim.SetMode(kOtherCom, "normal"));
        line = std::make_unique<ModemLine>(SimClient::DevicePath(kCom));
        ASSERT_TRUE(line->IsOpen()) << SimClient::DevicePath(kCom);
        // Back to the power-on state: echo on.
        ASSERT_TRUE(line->Write("ATZ\r"));
        // Looks for OK anywhere instead of comparing the whole answer, because the previous test
        // may have left the echo on or off and ATZ itself may therefore come back or not.
        ASSERT_NE(line->ReadUntil(kOk, 2000).find("OK"), std::string::npos);
        line->ReadFor(50);
        // Has to stay the last step: it removes the records of the mode changes and of ATZ, and
        // the tests that count records rely on starting from none.
        sim.Clear();
    }

    std::string Ask(const std::string& command, const std::string& end = kOk, int timeoutMs = 2000) {
        EXPECT_TRUE(line->Write(command));
        return line->ReadUntil(end, timeoutMs);
    }

    // The expected answer still holds the command, because the echo is on while ATE0 is being
    // typed. It therefore fits only a modem whose echo is on, as after SetUp.
    void EchoOff() { ASSERT_EQ(Ask("ATE0\r"), "ATE0\r" + kOk); }

    // Returns the newest PDU record of one modem, waiting up to two seconds for the first to
    // appear. An older record satisfies the wait at once, so loops call Clear after each use to
    // make the next turn wait for its own. On a timeout it returns a default SimRecord, and the
    // caller's expectations fail instead of reading from an empty vector.
    SimRecord LastSms(int com = kCom) {
        std::vector<SimRecord> sms;
        // The predicate ignores the records passed to it and asks again for those of this modem
        // and type, keeping the result in sms for the return below.
        sim.WaitFor([&](const std::vector<SimRecord>&) { return !(sms = sim.Records(com, "sms")).empty(); }, 2000);
        return sms.empty() ? SimRecord() : sms.back();
    }

    SimClient sim;
    std::unique_ptr<ModemLine> line;
};

TEST_F(ModemSimTest, EchoIsOnUntilAte0AndBackWithAte1) {
    EXPECT_EQ(Ask("AT\r"), "AT\r" + kOk);
    EXPECT_EQ(Ask("ATE0\r"), "ATE0\r" + kOk);
    EXPECT_EQ(Ask("AT\r"), kOk);
    // ATE1 is not echoed itself: the echo is still off while it is typed, the mirror image of ATE0
    // above.
    EXPECT_EQ(Ask("ATE1\r"), kOk);
    EXPECT_EQ(Ask("AT\r"), "AT\r" + kOk);
}

TEST_F(ModemSimTest, AnswersTheCommandsOfAPortOpening) {
    EchoOff();
    struct Row {
        const char* command;
        std::string answer;
    };
    const Row rows[] = {
        {"AT", kOk},
        {"at", kOk},
        {"AT+CGMI", "\r\nMorvik\r\n" + kOk},
        {"AT+CGMM", "\r\nModemSim\r\n" + kOk},
        {"AT+CSCA?", "\r\n+CSCA: \"+15550100000\",145\r\n" + kOk},
        {"AT+CMGF=0", kOk},
        {"AT+CSCS=\"GSM\"", kOk},
        {"AT+CSMP=17,167,0,8", kOk},
        {"AT+CFUN=1", kOk},  // gammu's power-on, which it needs
        {"AT+CPIN?", "\r\n+CPIN: READY\r\n" + kOk},
        {"AT+CMGF=1", "\r\nERROR\r\n"},
        {"AT+NOSUCH", "\r\nERROR\r\n"},
        {"HELLO", "\r\nERROR\r\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Ask(std::string(row.command) + "\r", row.answer), row.answer) << row.command;
    std::vector<SimRecord> commands = sim.Records(kCom, "command");
    // The ATE0 from EchoOff is record 0, so row n of the table is record n + 1: AT+CGMI in row 2
    // is commands[3], and AT+CSCS in row 6 is commands[7].
    ASSERT_EQ(commands.size(), std::size(rows) + 1);  // and ATE0
    EXPECT_EQ(commands[3].text, "AT+CGMI");
    EXPECT_EQ(commands[7].text, "AT+CSCS=\"GSM\"");
}

TEST_F(ModemSimTest, LineEndsAtCarriageReturnAndLineFeedsAreIgnored) {
    EchoOff();
    EXPECT_EQ(Ask("\nAT\r\n"), kOk);
    // A lone A without a carriage return is no command yet. The modem has to keep it through the
    // pause and join it with the T+CGMM that follows, which the last expectation confirms by
    // finding AT+CGMM as one record.
    line->Write("A");
    EXPECT_EQ(line->ReadFor(100), "");
    EXPECT_EQ(Ask("T+CGMM\r", "OK\r\n"), "\r\nModemSim\r\n" + kOk);
    EXPECT_EQ(line->ReadFor(100), "");  // the LF after a line makes no empty command
    std::vector<SimRecord> commands = sim.Records(kCom, "command");
    ASSERT_EQ(commands.size(), 3u);  // ATE0, AT, AT+CGMM
    EXPECT_EQ(commands[2].text, "AT+CGMM");
}

TEST_F(ModemSimTest, ServiceCentreNumberIsSetThroughTheControlSocket) {
    EchoOff();
    ASSERT_TRUE(sim.SetServiceCentre(kCom, "+4917012345678"));
    EXPECT_EQ(Ask("AT+CSCA?\r"), "\r\n+CSCA: \"+4917012345678\",145\r\n" + kOk);
    // SetUp does not set this number, and the table of AnswersTheCommandsOfAPortOpening expects
    // +15550100000. The check before it is an EXPECT, so the number is put back even when that
    // check fails.
    ASSERT_TRUE(sim.SetServiceCentre(kCom, "+15550100000"));
}

// The library writes the command and the PDU at once, without waiting for the prompt.
TEST_F(ModemSimTest, TakesThePduThatFollowsTheCommandAtOnce) {
    EchoOff();
    // The prompt still appears although the PDU is already on its way. The reference 1 is right
    // only for the first message this modem accepts in the run, so no test that sends one on COM3
    // may run earlier; the tests above send none.
    EXPECT_EQ(Ask(std::string("AT+CMGS=017\r") + kHiPdu + "\x1a"), "\r\n> \r\n+CMGS: 1\r\n" + kOk);
    SimRecord sms = LastSms();
    EXPECT_EQ(sms.number, "+123456789");
    EXPECT_EQ(sms.toa, "91");
    EXPECT_EQ(sms.text, "Hi");
    EXPECT_EQ(sms.dcs, 8);
    EXPECT_EQ(sms.vp, 1);
    EXPECT_EQ(sms.length, 17);
    EXPECT_TRUE(sms.length_ok);
    EXPECT_TRUE(sms.ok);
    EXPECT_EQ(sms.pdu, kHiPdu);
    EXPECT_EQ(sms.ref, 1);
    EXPECT_EQ(sms.answer, "OK");
}

TEST_F(ModemSimTest, TakesThePduInTwelveByteChunks) {
    EchoOff();
    // The command with its carriage return is exactly 12 bytes, so it fills the first chunk. The
    // 30 hex digits and the Ctrl-Z then arrive as 12, 12 and 7 bytes, and the modem has to collect
    // the PDU over three writes.
    const std::string bytes = std::string("AT+CMGS=014\r") + kNationalPdu + "\x1a";
    for (size_t i = 0; i < bytes.size(); i += 12) {
        ASSERT_TRUE(line->Write(bytes.substr(i, 12)));
        // Spaces the chunks out and takes the prompt off the line. The answer is not checked here,
        // only the record.
        line->ReadFor(5);
    }
    SimRecord sms = LastSms();
    EXPECT_EQ(sms.number, "0123");
    EXPECT_EQ(sms.toa, "A1");
    EXPECT_EQ(sms.text, "Hi");
    EXPECT_TRUE(sms.ok) << sms.raw;
}

TEST_F(ModemSimTest, DecodesMessagesField) {
    EchoOff();
    struct Row {
        const char* length;
        const char* pdu;
        const char* number;
        const char* toa;
        const char* text;
        int dcs;
        int vp;
        const char* sca;
    };
    // The rows vary one thing each: UCS-2 beyond ASCII, a surrogate pair (D83D DE00 becomes one
    // character of four UTF-8 bytes), packed 7-bit text, and a PDU with its own service centre. In
    // the last row the first 8 octets are the service centre and do not count towards 017, and the
    // first octet 01 announces no validity period, which is recorded as -1. Some literals are
    // split because a hex escape would swallow a following letter such as e or b.
    const Row rows[] = {
        {"017", kHiPdu, "+123456789", "91", "Hi", 8, 1, ""},
        {"014", kNationalPdu, "0123", "A1", "Hi", 8, 1, ""},
        {"029", "0011000D91945121436587F90008010E0047007200FC00DF0065002020AC", "+4915123456789", "91",
         "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac", 8, 1, ""},
        {"023", "0011000D91945121436587F9000801080061D83DDE000062", "+4915123456789", "91",
         "a\xf0\x9f\x98\x80" "b", 8, 1, ""},
        {"019", "0011000B919421436587F90000AA05C8329BFD06", "+49123456789", "91", "Hello", 0, 0xAA, ""},
        {"017", "07917283010010F501000B919421436587F900080400480069", "+49123456789", "91", "Hi", 8, -1,
         "+27381000015"},
    };
    for (const Row& row : rows) {
        std::string answer = Ask(std::string("AT+CMGS=") + row.length + "\r" + row.pdu + "\x1a");
        EXPECT_NE(answer.find("+CMGS: "), std::string::npos) << row.pdu;
        SimRecord sms = LastSms();
        // Clear comes after LastSms has copied the record, so that the next turn cannot pick up
        // this one.
        sim.Clear();
        EXPECT_EQ(sms.pdu, row.pdu);
        EXPECT_TRUE(sms.ok) << sms.raw;
        EXPECT_EQ(sms.number, row.number) << row.pdu;
        EXPECT_EQ(sms.toa, row.toa) << row.pdu;
        EXPECT_EQ(sms.text, row.text) << row.pdu;
        EXPECT_EQ(sms.dcs, row.dcs) << row.pdu;
        EXPECT_EQ(sms.vp, row.vp) << row.pdu;
        EXPECT_EQ(sms.Field("sca"), row.sca) << row.pdu;
    }
}

// The parts of a concatenated message: the text after the header (and, in 7-bit, its fill
// bits), the header in hex, the part's number, count and reference.
TEST_F(ModemSimTest, DecodesConcatenationHeaders) {
    EchoOff();
    struct Row {
        const char* length;
        const char* pdu;
        const char* text;
        int dcs;
        const char* udh;
        const char* part;
        int reference;
    };
    // The first octet 51 is 11 plus the 40 bit that announces a header. In the second row the 6
    // header octets are 48 bits; one fill bit makes 49, or 7 septets, and with the two of the text
    // the length is 09. In the third row 7 octets are 56 bits, exactly 8 septets, so the length is
    // 0A without fill.
    const Row rows[] = {
        {"023", "005100099121436587F90008010A0500032A020100480069", "Hi", 8, "0500032A0201", "1/2", 42},
        {"021", "005100099121436587F9000001090500032A02029069", "Hi", 0, "0500032A0202", "2/2", 42},
        // A 16-bit reference: seven header octets, no fill bits before the septets.
        {"018", "0051000291210000010A06080412340201C834", "Hi", 0, "06080412340201", "1/2", 0x1234},
        // An element of another kind before the concatenation element.
        {"025", "0051000291210008011009010200000003FF0301004100420043", "ABC", 8, "09010200000003FF0301", "1/3",
         255},
    };
    for (const Row& row : rows) {
        std::string answer = Ask(std::string("AT+CMGS=") + row.length + "\r" + row.pdu + "\x1a");
        EXPECT_NE(answer.find("+CMGS: "), std::string::npos) << row.pdu;
        SimRecord sms = LastSms();
        sim.Clear();
        EXPECT_TRUE(sms.ok) << sms.raw;
        EXPECT_EQ(sms.text, row.text) << row.pdu;
        EXPECT_EQ(sms.dcs, row.dcs) << row.pdu;
        EXPECT_EQ(sms.Field("udh"), row.udh) << row.pdu;
        EXPECT_EQ(sms.Field("part"), row.part) << row.pdu;
        // The record gives the reference in decimal, so 0x1234 in the table is compared as 4660.
        EXPECT_EQ(sms.Field("part_ref"), std::to_string(row.reference)) << row.pdu;
    }
    // No header, no part fields.
    Ask(std::string("AT+CMGS=017\r") + kHiPdu + "\x1a");
    EXPECT_EQ(LastSms().Field("part"), "");
}

TEST_F(ModemSimTest, RefusesAWrongLengthOrABrokenPdu) {
    EchoOff();
    struct Row {
        const char* length;
        const char* pdu;
        bool lengthOk;
    };
    // lengthOk tells two kinds of refusal apart. Where it is false, the announced length does not
    // match the PDU, as with 018 or 016 for the 17 octets of kHiPdu, or the PDU cannot be read as
    // hex. Where it is true, the length fits and the contents are what gets the PDU refused.
    const Row rows[] = {
        {"018", kHiPdu, false},  // announced one octet too many
        {"016", kHiPdu, false},
        {"017", "001100099121436587F90008010400480069AB", false},  // bytes after the user data
        {"017", "001100099121436587F900080104004800", false},  // user data cut short
        {"017", "001100099121436587F9000801040048006G", false},  // not hexadecimal
        {"017", "001100099121436587190008010400480069", true},  // filler is not F
        {"017", "000100099121436587F90008010400480069", true},  // not an SMS-SUBMIT
        {"018", "005100099121436587F9000801050200050049", true},  // header element runs past its end
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Ask(std::string("AT+CMGS=") + row.length + "\r" + row.pdu + "\x1a", "304\r\n"),
                  "\r\n> \r\n+CMS ERROR: 304\r\n")
            << row.pdu;
        SimRecord sms = LastSms();
        sim.Clear();
        EXPECT_FALSE(sms.ok) << sms.raw;
        EXPECT_EQ(sms.length_ok, row.lengthOk) << sms.raw;
        EXPECT_FALSE(sms.error.empty()) << sms.raw;
        // A refused PDU uses up no reference to report; -1 stands for none.
        EXPECT_EQ(sms.ref, -1);
    }
}

TEST_F(ModemSimTest, ReferencesCountUpPerModem) {
    EchoOff();
    ModemLine other(SimClient::DevicePath(kOtherCom));
    ASSERT_TRUE(other.IsOpen());
    other.Write("ATE0\r");
    other.ReadUntil(kOk, 2000);
    auto send = [](ModemLine& l) {
        l.Write(std::string("AT+CMGS=017\r") + kHiPdu + "\x1a");
        std::string a = l.ReadUntil(kOk, 2000);
        size_t at = a.find("+CMGS: ");
        return at == std::string::npos ? -1 : std::stoi(a.substr(at + 7));
    };
    // Only differences are compared, since earlier tests may have moved both counters. Sending on
    // the other modem between the second and third message shows that the two do not share one:
    // COM3 must still give first + 2.
    const int first = send(*line);
    ASSERT_GT(first, 0);
    EXPECT_EQ(send(*line), first + 1);
    const int otherFirst = send(other);
    EXPECT_EQ(send(*line), first + 2);
    EXPECT_EQ(send(other), otherFirst + 1);
}

TEST_F(ModemSimTest, EscapeCancelsTheMessage) {
    EchoOff();
    // The escape ends the text entry with a plain OK. What had been typed so far is kept in a
    // cancel record, and no sms record is made.
    EXPECT_EQ(Ask("AT+CMGS=017\r0011\x1b"), "\r\n> " + kOk);
    std::vector<SimRecord> cancels = sim.Records(kCom, "cancel");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].pdu, "0011");
    EXPECT_TRUE(sim.Records(kCom, "sms").empty());
    EXPECT_EQ(Ask("AT\r"), kOk);  // back in command state
}

// What a test leaves behind (a text entry, answers still waiting for their time, a script)
// is gone after a reset: the next command is answered as by a modem just set up.
TEST_F(ModemSimTest, ResetDropsTheTextEntryAndEveryAnswerNotYetWritten) {
    EchoOff();
    ASSERT_TRUE(sim.SetMode(kCom, "slow 500"));
    ASSERT_TRUE(sim.Command("answers 3 cms:500"));
    // Leaves two things open at once: the AT+CGMI answer, held back by the 500 ms, and a text
    // entry that has received 0011 but no Ctrl-Z. The scripted cms:500 is still unused too, as no
    // PDU was completed.
    ASSERT_TRUE(line->Write("AT+CGMI\rAT+CMGS=017\r0011"));
    // Waits until the modem has read both commands. A reset sent earlier could overtake bytes
    // still in the pty, which would then be handled after it.
    ASSERT_TRUE(sim.WaitFor([&](const std::vector<SimRecord>&) {
        const std::vector<SimRecord> commands = sim.Records(kCom, "command");
        return !commands.empty() && commands.back().text == "AT+CMGS=017";
    }, 2000));
    ASSERT_TRUE(sim.Command("reset 3"));
    ASSERT_TRUE(sim.SetMode(kCom, "normal"));
    // Listens longer than the 500 ms delay, so an answer that survived the reset would show up
    // here.
    EXPECT_EQ(line->ReadFor(800), "");
    // The answer has no echo, so the reset leaves the ATE0 setting in force.
    EXPECT_EQ(Ask("AT\r"), kOk) << "in command state";
    EXPECT_EQ(Ask(std::string("AT+CMGS=017\r") + kHiPdu + "\x1a").find("+CMS ERROR"), std::string::npos)
        << "no script left";
    EXPECT_FALSE(sim.Command("reset 9"));
}

TEST_F(ModemSimTest, SilentModemAnswersNothingButRecords) {
    ASSERT_TRUE(sim.SetMode(kCom, "silent"));
    line->Write("AT\r");
    line->Write(std::string("AT+CMGS=017\r") + kHiPdu + "\x1a");
    // The echo is still on in this test, so the empty read shows that silence covers the echo and
    // the prompt as well as the answers.
    EXPECT_EQ(line->ReadFor(400), "");
    EXPECT_EQ(sim.Records(kCom, "command").size(), 2u);
    SimRecord sms = LastSms();
    EXPECT_TRUE(sms.ok);
    EXPECT_EQ(sms.answer, "");
    ASSERT_TRUE(sim.SetMode(kCom, "normal"));
    EXPECT_EQ(Ask("AT\r"), "AT\r" + kOk);
}

// Each PDU has an id; an "answered" line tells when its final answer left the modem, after
// the PDU's Ctrl-Z. A PDU without an answer has none, and "prompt" says whether the modem
// prompted for it.
TEST_F(ModemSimTest, AnsweredLinesTellWhenEachFinalAnswerLeft) {
    EchoOff();
    // Each word of the script serves one PDU, in order; the fourth PDU finds the script used up
    // and is answered by the normal mode.
    ASSERT_TRUE(sim.Command("answers 3 late:400 silent noprompt"));
    const std::string sms = std::string("AT+CMGS=017\r") + kHiPdu + "\x1a";
    EXPECT_NE(Ask(sms, kOk, 3000).find("OK"), std::string::npos);
    line->Write(sms);
    // Reads the silent PDU's prompt off the line. Left there, it would turn up in the next read,
    // which expects no prompt.
    EXPECT_EQ(line->ReadFor(300), "\r\n> ");
    EXPECT_EQ(Ask(sms).find("> "), std::string::npos);
    EXPECT_NE(Ask(sms).find("OK"), std::string::npos);  // the mode again

    std::vector<SimRecord> sent = sim.Records(kCom, "sms");
    std::vector<SimRecord> answered = sim.Records(kCom, "answered");
    ASSERT_EQ(sent.size(), 4u);
    ASSERT_EQ(answered.size(), 3u);
    const auto id = [](const SimRecord& r) { return std::stoi(r.Field("id")); };
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(id(sent[i]), id(sent[i - 1]) + 1);
    EXPECT_EQ(sent[0].Field("prompt"), "true");
    EXPECT_EQ(sent[1].Field("prompt"), "true");
    EXPECT_EQ(sent[2].Field("prompt"), "false");
    EXPECT_EQ(sent[3].Field("prompt"), "true");
    EXPECT_EQ(id(answered[0]), id(sent[0]));
    // The 10 ms below the 400 ms of late:400 allow for rounding and timer slack. The fourth PDU
    // must stay under the same bound, which shows that the delay did not stick.
    EXPECT_GE(std::stoi(answered[0].Field("after_ms")), 390);
    EXPECT_EQ(id(answered[1]), id(sent[2])) << "the silent PDU has no answered line";
    EXPECT_EQ(id(answered[2]), id(sent[3]));
    EXPECT_LT(std::stoi(answered[2].Field("after_ms")), 390);
}

TEST_F(ModemSimTest, ErrorModes) {
    EchoOff();
    const std::string error = "\r\nERROR\r\n";
    const std::string sms = std::string("AT+CMGS=017\r") + kHiPdu + "\x1a";
    struct Row {
        const char* mode;
        std::string at;
        std::string send;
        const char* recorded;
    };
    const Row rows[] = {
        {"error", error, error, "ERROR"},  // no prompt: the refusal comes after the PDU
        {"error cmgs", kOk, error, "ERROR"},
        {"cms 500", kOk, "\r\n> \r\n+CMS ERROR: 500\r\n", "+CMS ERROR: 500"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(sim.SetMode(kCom, row.mode));
        // The last four characters of the expected text mark the end of the read, for example OR
        // and its line end for ERROR. The line ends around the prompt therefore cannot end it
        // early.
        EXPECT_EQ(Ask("AT\r", row.at.substr(row.at.size() - 4)), row.at) << row.mode;
        EXPECT_EQ(Ask(sms, row.send.substr(row.send.size() - 4)), row.send) << row.mode;
        SimRecord rec = LastSms();
        sim.Clear();
        EXPECT_TRUE(rec.ok) << row.mode;  // the PDU itself was fine and is recorded
        EXPECT_EQ(rec.answer, row.recorded) << row.mode;
    }
}

TEST_F(ModemSimTest, SlowModemWaitsBeforeEachAnswer) {
    EchoOff();
    ASSERT_TRUE(sim.SetMode(kCom, "slow 300"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("AT+CGMI\r"), "\r\nMorvik\r\n" + kOk);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Only a lower bound with 10 ms of slack is checked, because a busy machine can make the
    // answer later but not earlier.
    EXPECT_GE(ms, 290);
    std::printf("slow 300: answer after %lld ms\n", static_cast<long long>(ms));
}

// The network's time for a submit: only the final answer to a PDU that the modem takes
// waits; commands, the prompt, a cancel and a refused PDU stay instant.
TEST_F(ModemSimTest, SubmitDelaysOnlyTheAnswerToAPdu) {
    EchoOff();
    ASSERT_TRUE(sim.SetMode(kCom, "submit 600"));
    using Clock = std::chrono::steady_clock;
    const auto msSince = [](Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    struct Row {
        std::string bytes;
        std::string answer;
        bool delayed;
    };
    // The rows form one conversation and depend on their order: the second leaves the modem at its
    // prompt, and the third sends just the PDU that belongs to it.
    const Row rows[] = {
        {"AT+CGMI\r", "\r\nMorvik\r\n" + kOk, false},
        {"AT+CMGS=017\r", "\r\n> ", false},
        {std::string(kHiPdu) + "\x1a", "\r\n+CMGS: " + std::to_string(1) + "\r\n" + kOk, true},
        {"AT+CMGS=017\r0011\x1b", "\r\n> " + kOk, false},
        {std::string("AT+CMGS=018\r") + kHiPdu + "\x1a", "\r\n> \r\n+CMS ERROR: 304\r\n", false},
    };
    for (const Row& row : rows) {
        const std::string end = row.answer.substr(row.answer.size() - 2);
        const auto start = Clock::now();
        std::string answer = Ask(row.bytes, end);
        const long long ms = msSince(start);
        if (row.delayed) {
            // The reference counts up from the modem's earlier messages in this run.
            const size_t at = answer.find("+CMGS: ");
            ASSERT_NE(at, std::string::npos) << answer;
            // Puts 1 in place of the real reference. In an answer starting with a line end and
            // +CMGS: 12, at is 2, the digits start at 9 and the carriage return is at 11, so 11 -
            // 2 - 7 = 2 characters are replaced.
            answer.replace(at + 7, answer.find('\r', at) - at - 7, "1");
        }
        EXPECT_EQ(answer, row.answer) << row.bytes;
        // The bounds lie well apart, 590 ms for the delayed row and 400 ms for the others, so
        // ordinary scheduling delays do not blur the two cases.
        if (row.delayed) EXPECT_GE(ms, 590) << row.bytes;
        else EXPECT_LT(ms, 400) << row.bytes;
    }
    std::vector<SimRecord> modes = sim.Records(kCom, "mode");
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].text, "submit 600");
}

TEST_F(ModemSimTest, OkWordLineComesBeforeTheFinalResult) {
    EchoOff();
    ASSERT_TRUE(sim.SetMode(kCom, "okword"));
    // LOOKUP contains the letters OK, so a reader that searches for them anywhere would take this
    // line for the final result. The read here ends only at OK on a line of its own.
    EXPECT_EQ(Ask("AT+CGMM\r"), "\r\nModemSim\r\n\r\n+INFO: LOOKUP\r\n" + kOk);
    std::string answer = Ask(std::string("AT+CMGS=017\r") + kHiPdu + "\x1a");
    EXPECT_EQ(answer, "\r\n> \r\n+CMGS: " + std::to_string(LastSms().ref) + "\r\n\r\n+INFO: LOOKUP\r\n" + kOk);
}

TEST_F(ModemSimTest, GarbageBeforeAnswersHasNoLineEnd) {
    EchoOff();
    ASSERT_TRUE(sim.SetMode(kCom, "garbage"));
    for (int i = 0; i < 20; ++i) {
        std::string answer = Ask("AT\r");
        // Guards the subtractions below: with an answer shorter than kOk the unsigned difference
        // would wrap, and substr would throw.
        ASSERT_GT(answer.size(), kOk.size());
        ASSERT_EQ(answer.substr(answer.size() - kOk.size()), kOk);
        const std::string garbage = answer.substr(0, answer.size() - kOk.size());
        EXPECT_EQ(garbage.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(garbage.find("OK"), std::string::npos);
    }
}

TEST_F(ModemSimTest, LongLineBeforeEachAnswer) {
    EchoOff();
    ASSERT_TRUE(sim.SetMode(kCom, "longline 2000"));
    std::string answer = Ask("AT\r");
    // 2000 characters, their own line end of 2 and the 6 of kOk make 2008.
    ASSERT_EQ(answer.size(), 2000 + 2 + kOk.size());
    EXPECT_EQ(answer.find_first_of("\r\n"), 2000u);
    EXPECT_EQ(answer.substr(2000), "\r\n" + kOk);
}

TEST_F(ModemSimTest, ModesAreSetPerModem) {
    EchoOff();
    ASSERT_TRUE(sim.SetMode(kOtherCom, "error"));
    EXPECT_EQ(Ask("AT\r"), kOk);
    ModemLine other(SimClient::DevicePath(kOtherCom));
    ASSERT_TRUE(other.IsOpen());
    other.Write("AT\r");
    // SetUp sends ATZ to COM3 only, so the echo of this modem may be on or off; searching for
    // ERROR works either way. The next SetUp takes the modem out of error mode.
    EXPECT_NE(other.ReadUntil("ERROR\r\n", 2000).find("ERROR"), std::string::npos);
}

TEST_F(ModemSimTest, ControlProtocol) {
    struct Row {
        const char* line;
        const char* reply;
    };
    const Row rows[] = {
        {"mode 3 normal", "OK"},
        {"mode 3 slow 10 okword", "OK"},
        {"mode 3 normal", "OK"},
        {"mode 9 normal", "ERR no modem on COM 9"},
        {"mode 3 sideways", "ERR unknown mode word: sideways"},
        {"mode 3 slow", "ERR slow needs a number"},
        {"mode 3 submit -1", "ERR submit takes a number from 0 to 600000"},
        {"mode 3", "ERR usage: mode <com> <mode words...>"},
        {"csca 3", "ERR usage: csca <com> <number>"},
        {"clear", "OK"},
        {"launch", "ERR unknown command: launch"},
    };
    for (const Row& row : rows) {
        std::string reply;
        // The return value is left aside because many rows are meant to be refused; the reply text
        // covers both outcomes.
        sim.Command(row.line, &reply);
        EXPECT_EQ(reply, row.reply) << row.line;
    }
    std::vector<SimRecord> modes = sim.Records(kCom, "mode");
    ASSERT_EQ(modes.size(), 0u);  // "clear" came after them
    // Several mode words can be combined, and the record keeps them as given, without the COM
    // number.
    ASSERT_TRUE(sim.SetMode(kCom, "slow 10 okword"));
    modes = sim.Records(kCom, "mode");
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].text, "slow 10 okword");
}

}  // namespace
