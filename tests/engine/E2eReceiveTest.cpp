// Receiving with [Receive] Enabled=1, through the library as a host loads it, against the
// simulator: direct deliveries and indications that come in the middle of a send exchange
// (in either pacing), messages stored before the opening and kept on the modem until a host
// takes them, a full queue, parts out of order, a PDU that does not decode, a status report
// tied to its message's tag, a host buffer too small; and no receiving command with the
// section missing.
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "EngineMode.h"
#include "HostPlatform.h"
#include "SimFixture.h"

namespace {

// Golden PDUs (tests/encoding/ReceivedPdus.tsv, checked with gammu there).
const char* const HowAreYou = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
const char* const Stop = "0791947122723033000CD0CDB7DC9E5E030000626003329595220453EA130A";
const char* const Parts[] = {
    "0791947122723033400D91945111325476F8000062214281035040120500032A0301A8E5341B544EBBE72C10",
    "0791947122723033400D91945111325476F8000062214281036040120500032A0302A8E5341BA4BF97D32C10",
    "0791947122723033400D91945111325476F8000062214281037040110500032A0303A8E5341B449697D32E"};
const char* const Ucs2 =
    "0791947122723033000C9144770009103200086221428103500018004800690020D83DDE000020041F04400438043204350442";
// A status report without service centre: "00", first octet 06, then TP-MR and the rest.
std::string ReportFor(int reference, const char* status = "00")
{
    char mr[3];
    std::snprintf(mr, sizeof mr, "%02X", reference & 0xFF);
    return std::string("0006") + mr + "0B811015214365F7621020304050006210203040600A" + status;
}

struct Received {
    int32_t Result = 0;
    int32_t Port = -1;
    std::string Sender, Text, SentAt;
};

class E2eReceive : public SimFixture {
protected:
    // The receiving side of the modem as at its power-on, with indications taken.
    void SetUp() override
    {
        SimFixture::SetUp();
        ASSERT_TRUE(Sim.EmptyStorage(1));
        ASSERT_TRUE(Sim.SetStorageError(1, false));
        ASSERT_TRUE(Sim.AcceptCnmi(1, "all"));
        ASSERT_TRUE(Sim.SetUnsolicited(1, "idle"));
        ASSERT_TRUE(Sim.SetReports(1, 200, 0));
    }

    static HostDir::Settings Receiving(std::vector<std::string> lines = {"Enabled=1"})
    {
        HostDir::Settings settings;
        settings.ReceiveLines = std::move(lines);
        return settings;
    }

    static Received Take(MorvikHost& host, int32_t textSize = 512)
    {
        Received got;
        char sender[64] = "", sentAt[32] = "";
        std::vector<char> text(textSize > 0 ? textSize : 1);
        got.Result = host->GetSmsReceived(&got.Port, sender, sizeof sender, text.data(), textSize, sentAt, sizeof sentAt);
        if (got.Result == 1) {
            got.Sender = sender;
            got.Text = text.data();
            got.SentAt = sentAt;
        }
        return got;
    }

    static Received Next(MorvikHost& host, int timeoutMs = 30000)
    {
        Received got;
        EXPECT_TRUE(WaitUntil([&] { return (got = Take(host)).Result == 1; }, timeoutMs)) << "no message came";
        return got;
    }

    // A direct delivery: its header and its PDU, unasked.
    bool Deliver(const std::string& pdu, const char* header = "+CMT: ")
    {
        return Sim.Command(std::string("say 1 ") + header + std::to_string(pdu.size() / 2 - 1)) &&
               Sim.Command("say 1 " + pdu);
    }

    bool WaitForOutcome(MorvikHost& host, int32_t& outcome, int32_t& tag)
    {
        return WaitUntil([&] { return host->GetSmsOutcome(nullptr, &tag, &outcome, nullptr, nullptr, nullptr) == 1; },
                         60000);
    }
};

TEST_F(E2eReceive, DeliveriesAndIndicationsWithinSendExchanges)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Receiving());
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    EXPECT_EQ(0, Take(host).Result);
    // Indications go out at once, also between a piece's prompt and its answer, which
    // comes 1.5 s after the PDU.
    ASSERT_TRUE(Sim.SetUnsolicited(1, "now"));
    ASSERT_TRUE(Sim.Command("answers 1 late:1500 late:1500 late:1500"));
    ASSERT_EQ(1, host->SendSms(0, 5, "+4917012345", AsciiText(150).c_str()));
    ASSERT_TRUE(WaitForMessages(1, 1, 30000));
    SimDelivery parts;
    parts.from = "+4915112345678";
    parts.text = "Drei Teile, die in anderer Reihenfolge ankommen: der dritte, der erste, dann der zweite.";
    parts.parts = 3;
    parts.order = {3, 1, 2};
    ASSERT_EQ(3, Sim.Deliver(1, parts));
    // A direct delivery and an indication repeated by the modem.
    ASSERT_TRUE(Deliver(HowAreYou));
    SimDelivery repeated;
    repeated.from = "Shop";
    repeated.text = "STOP";
    repeated.fault = "repeat";
    ASSERT_EQ(1, Sim.Deliver(1, repeated));
    ASSERT_TRUE(WaitForMessages(1, 2, 30000));
    // An indication of an empty slot: a trace line, the port goes on.
    ASSERT_TRUE(Sim.Command("say 1 +CMTI: \"SM\",27"));
    int32_t outcome = 0, tag = 0;
    ASSERT_TRUE(WaitForOutcome(host, outcome, tag));
    EXPECT_EQ(5, tag);
    EXPECT_EQ(MORVIK_OUTCOME_SENT, outcome);

    std::map<std::string, Received> got;
    for (int i = 0; i < 3; ++i) {
        const Received message = Next(host);
        got[message.Sender] = message;
    }
    EXPECT_EQ(0, Take(host).Result);
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ("How are you?", got["+31641600986"].Text);
    EXPECT_EQ("2002-08-26T19:37:41+00:00", got["+31641600986"].SentAt);
    EXPECT_EQ(parts.text, got["+4915112345678"].Text);
    EXPECT_EQ("2026-01-02T03:04:05+01:00", got["+4915112345678"].SentAt);
    EXPECT_EQ("STOP", got["Shop"].Text);
    // What the host took is deleted from the modem.
    EXPECT_TRUE(WaitUntil([&] { return Sim.StoredIndexes(1).empty(); }, 30000));

    // Deletions go before reads: the empty slot is read last.
    EXPECT_TRUE(WaitUntil([&] { return FindLine(host.Dir().LogLines(), "Receive port:0 slot:27 is empty") != -1; },
                          30000))
        << "the empty slot left no trace";
    const std::vector<std::string> log = host.Dir().LogLines();
    bool repeat = false;
    for (const std::string& line : log) repeat = repeat || line.find("indicated again") != std::string::npos;
    EXPECT_TRUE(repeat);
    EXPECT_NE(-1, FindLine(log, "Send Msg +4917012345 [" + AsciiText(150).substr(140) + "] Success"));
}

// A host that takes nothing: it loads the library, waits until a message is there for it,
// and unloads. Run in a process of its own where a second load after a used port cannot be
// (under Wine), else in the test's own.
void LoadWaitAndUnload()
{
    HostDir::Settings settings;
    settings.ReceiveLines = {"Enabled=1"};
    MorvikHost host(MORVIK_LIBRARY_FILE, settings);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(WaitUntil([&] { return host->GetSmsReceived(nullptr, nullptr, 0, nullptr, 0, nullptr, 0) < 0; }, 30000));
}

TEST(E2eReceiveHost, DISABLED_TakesNothingBeforeTheUnload) { LoadWaitAndUnload(); }

// The host takes nothing before the unload: the messages stay on the modem, and the next
// load's opening hands them over (and only then are they deleted).
TEST_F(E2eReceive, StoredBeforeTheOpeningAndKeptUntilTaken)
{
    SimDelivery first, second;
    first.from = "01511234567";
    first.text = "Vor dem Öffnen";
    second.from = "+447700900123";
    second.text = "Hi \xF0\x9F\x98\x80";
    ASSERT_TRUE(Sim.EmptyStorage(1));
    ASSERT_TRUE(Sim.AcceptCnmi(1, "none"));
    ASSERT_EQ(1, Sim.Deliver(1, first));
    ASSERT_EQ(1, Sim.Deliver(1, second));
    ASSERT_TRUE(Sim.AcceptCnmi(1, "all"));
    if (HostPlatform::ReloadsAfterAPortWasUsed()) {
        LoadWaitAndUnload();
    } else {
        ChildProcess child;
        int code = -1;
        ASSERT_TRUE(child.Start(ChildProcess::SelfPath(), {"--gtest_filter=E2eReceiveHost.*",
                                                           "--gtest_also_run_disabled_tests"}));
        ASSERT_TRUE(child.Wait(120000, code));
        ASSERT_EQ(0, code);
    }
    EXPECT_EQ(2u, Sim.StoredIndexes(1).size());
    MorvikHost host(MORVIK_LIBRARY_FILE, Receiving());
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    const Received one = Next(host), two = Next(host);
    EXPECT_EQ("01511234567", one.Sender);
    EXPECT_EQ(HostPlatform::AnsiCodePageIsUtf8() ? first.text : "Vor dem \xD6" "ffnen", one.Text);
    EXPECT_EQ("+447700900123", two.Sender);
    EXPECT_TRUE(WaitUntil([&] { return Sim.StoredIndexes(1).empty(); }, 30000));
}

// With two messages waiting for the host, the third stays on the modem until the host takes
// one; a broken one comes as its hexadecimal PDU.
TEST_F(E2eReceive, AFullQueueLeavesTheRestOnTheModem)
{
    ASSERT_TRUE(Sim.EmptyStorage(1));
    MorvikHost host(MORVIK_LIBRARY_FILE, Receiving({"Enabled=1", "MaxWaiting=2"}));
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    for (const char* text : {"eins", "zwei", "drei"}) {
        SimDelivery message;
        message.text = text;
        message.fault = std::string(text) == "drei" ? "broken" : "";
        ASSERT_EQ(1, Sim.Deliver(1, message));
    }
    // Two read, the third indicated but left.
    ASSERT_TRUE(WaitUntil([&] { return host.Dir().LogLines().size() > 0 &&
                                       FindLine(host.Dir().LogLines(), "Receive port:0: +CMTI: \"SM\",3") != -1; },
                          30000));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (const std::string& command : Commands(1)) EXPECT_NE("AT+CMGR=3", command);
    EXPECT_EQ("eins", Next(host).Text);
    EXPECT_EQ("zwei", Next(host).Text);
    const Received broken = Next(host);
    EXPECT_EQ("", broken.Sender);
    EXPECT_FALSE(broken.Text.empty());
    EXPECT_EQ(std::string::npos, broken.Text.find_first_not_of("0123456789ABCDEF")) << broken.Text;
    EXPECT_TRUE(WaitUntil([&] { return Sim.StoredIndexes(1).empty(); }, 30000));
}

TEST_F(E2eReceive, PartsOutOfOrderABrokenPduAndASmallBuffer)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Receiving());
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Deliver(Parts[2]));
    ASSERT_TRUE(Deliver(Parts[0]));
    ASSERT_TRUE(Deliver("0004FFFF"));
    ASSERT_TRUE(Deliver(Parts[1]));
    // Too small: minus the bytes the text needs with its NUL, and the message stays.
    Received broken;
    ASSERT_TRUE(WaitUntil([&] { return (broken = Take(host, 4)).Result != 0; }, 30000));
    EXPECT_EQ(-9, broken.Result);
    broken = Take(host);
    EXPECT_EQ(1, broken.Result);
    EXPECT_EQ("", broken.Sender);
    EXPECT_EQ("0004FFFF", broken.Text);
    EXPECT_EQ("", broken.SentAt);
    const Received joined = Next(host);
    EXPECT_EQ("+4915112345678", joined.Sender);
    EXPECT_EQ("Teil eins, Teil zwei, Teil drei.", joined.Text);
    EXPECT_EQ("2026-12-24T18:30:05+01:00", joined.SentAt);
    const std::vector<std::string> log = host.Dir().LogLines();
    bool traced = false;
    for (const std::string& line : log) traced = traced || line.find("the PDU does not decode") != std::string::npos;
    EXPECT_TRUE(traced);
}

TEST_F(E2eReceive, AReportMatchedToItsTag)
{
    ASSERT_TRUE(Sim.SetReports(1, 100, 0));
    MorvikHost host(MORVIK_LIBRARY_FILE, Receiving({"Enabled=1", "Reports=1"}));
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->SendSms(0, 71, "+4917012345", AsciiText(100).c_str()));
    int32_t outcome = 0, tag = 0;
    ASSERT_TRUE(WaitForOutcome(host, outcome, tag));
    ASSERT_EQ(MORVIK_OUTCOME_SENT, outcome);
    const std::vector<SimRecord> sent = Messages(1);
    ASSERT_EQ(2u, sent.size());
    // TP-SRR in the first octet, nothing else changed.
    EXPECT_EQ("0031", sent[0].pdu.substr(0, 4));
    int32_t port = -1, piece = -1, pieces = -1, status = -1;
    char doneAt[32] = "";
    for (int32_t expected = 1; expected <= 2; ++expected) {
        ASSERT_TRUE(WaitUntil([&] { return host->GetSmsReport(&port, &tag, &piece, &pieces, &status, doneAt,
                                                               sizeof doneAt) == 1; }, 30000));
        EXPECT_EQ(0, port);
        EXPECT_EQ(71, tag);
        EXPECT_EQ(expected, piece);
        EXPECT_EQ(2, pieces);
        EXPECT_EQ(0, status);
        EXPECT_EQ(25u, std::strlen(doneAt)) << doneAt;
    }
    // A report for no piece the library knows.
    ASSERT_TRUE(Deliver(ReportFor(sent[1].ref + 100, "41"), "+CDS: "));
    ASSERT_TRUE(WaitUntil([&] { return host->GetSmsReport(&port, &tag, &piece, &pieces, &status, nullptr, 0) == 1; },
                          30000));
    EXPECT_EQ(0, tag);
    EXPECT_EQ(0, piece);
    EXPECT_EQ(0, pieces);
    EXPECT_EQ(65, status);
}

TEST_F(E2eReceive, ClearedMessagesAndBadValues)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Receiving({"Enabled=1", "PollSeconds=ten", "MaxWaiting=0", "Reports=2"}));
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Deliver(HowAreYou));
    ASSERT_TRUE(Deliver(Stop));
    // The size first, with no text buffer at all: the message stays.
    ASSERT_TRUE(WaitUntil([&] { return host->GetSmsReceived(nullptr, nullptr, 0, nullptr, 0, nullptr, 0) == -13; },
                          30000));
    // A pointer without its size, a size without its pointer: refused, nothing taken.
    char text[64];
    EXPECT_EQ(0, host->GetSmsReceived(nullptr, nullptr, 5, text, sizeof text, nullptr, 0));
    EXPECT_EQ(0, host->GetSmsReceived(nullptr, nullptr, 0, text, -1, nullptr, 0));
    ASSERT_TRUE(WaitUntil([&] { return host.Dir().LogLines().size() > 0 && FindLine(host.Dir().LogLines(),
                              "Receive port:0 slot:-1 from:Morvik at:2026-06-30T23:59:59+05:30 [STOP]") != -1; },
                          30000));
    EXPECT_EQ(1, host->ClearSmsRecvBuf(0));
    EXPECT_EQ(0, Take(host).Result);
    const std::vector<std::string> log = host.Dir().LogLines();
    for (const char* line : {"Settings [Receive] PollSeconds=ten: not a value of this key (1 to 86400); the default 30 applies",
                             "Settings [Receive] MaxWaiting=0: not a value of this key (1 to 10000); the default 100 applies",
                             "Settings [Receive] Reports=2: not a value of this key (0 to 1); the default 0 applies"})
        EXPECT_NE(-1, FindLine(log, line)) << line;
    // Reports=2 kept the default: the pieces ask for no report.
    ASSERT_EQ(1, host->SendSms(0, 1, "+4917012345", "plain"));
    int32_t outcome = 0, tag = 0;
    ASSERT_TRUE(WaitForOutcome(host, outcome, tag));
    EXPECT_EQ("0011", Messages(1).at(0).pdu.substr(0, 4));
}

// UTF-8 where the code page is (Linux); else what the code page lacks is '?', and the
// trace log says so.
TEST_F(E2eReceive, TextInTheHostsCodePage)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, Receiving());
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Deliver(Ucs2));
    const Received got = Next(host);
    EXPECT_EQ("+447700900123", got.Sender);
    if (HostPlatform::AnsiCodePageIsUtf8()) {
        EXPECT_EQ("Hi \xF0\x9F\x98\x80 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", got.Text);
    } else {
        EXPECT_EQ("Hi ? ??????", got.Text);
        bool traced = false;
        for (const std::string& line : host.Dir().LogLines())
            traced = traced || line.find("GetSmsReceived port:0 from:+447700900123: 7 characters are not in code page") == 0;
        EXPECT_TRUE(traced);
    }
}

TEST_F(E2eReceive, NoSectionNoReceivingCommand)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Deliver(HowAreYou));
    ASSERT_EQ(1, host->SendSms(0, 1, "+4917012345", "plain"));
    int32_t outcome = 0, tag = 0;
    ASSERT_TRUE(WaitForOutcome(host, outcome, tag));
    EXPECT_EQ(MORVIK_OUTCOME_SENT, outcome);
    EXPECT_EQ(0, Take(host).Result);
    EXPECT_EQ(1, host->ClearSmsRecvBuf(0));
    for (const std::string& command : Commands(1)) EXPECT_EQ(std::string::npos, command.find("CNM")) << command;
    EXPECT_EQ("0011", Messages(1).at(0).pdu.substr(0, 4));
}

}  // namespace
