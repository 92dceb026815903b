// The receiving side of the modem simulator, driven over its pty as a modem user would:
// storage, indications, direct deliveries and their acknowledgement, status reports, the
// deliver command's PDUs and its faults (run by with-modemsim.sh with COM3 and COM4).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ModemLine.h"
#include "SimClient.h"

namespace {

constexpr int kCom = 3;
const std::string kOk = "\r\nOK\r\n";
const std::string kSca = "07915155100000F0";  // the modem's service centre, +15550100000

// SMS-DELIVER TPDUs built by hand from 3GPP TS 23.040 (and read back by gammu in the peer
// test): what the deliver command must make of the messages below.
const char* const kExtension =  // "[€] Hi" from +4915123456789, 2026-07-08 09:10:11 +02:00
    "040D91945121436587F9000062708090011180091BDEA6BCF1819069";
const char* const kSurrogate =  // "a😀" in UCS-2 from "Morvik AG", 2026-12-31 23:59:59 -05:30
    "0410D0CDB7DC9E5E83824700086221133295952A060061D83DDE00";
const char* const kData =  // 8-bit 00 FF 7F 80 from 01701234, 2026-01-02 03:04:05 +00:00
    "0408A1100721430004621020304050000400FF7F80";

SimDelivery ExtensionMessage() {
    SimDelivery d;
    d.from = "+4915123456789";
    d.text = "[\xe2\x82\xac] Hi";
    d.scts = "2026-07-08T09:10:11+02:00";
    return d;
}

SimDelivery SurrogateMessage() {
    SimDelivery d;
    d.from = "Morvik AG";
    d.text = "a\xf0\x9f\x98\x80";
    d.scts = "2026-12-31T23:59:59-05:30";
    return d;
}

SimDelivery DataMessage() {
    SimDelivery d;
    d.from = "01701234";
    d.data = "00FF7F80";
    d.scts = "2026-01-02T03:04:05+00:00";
    return d;
}

// The +CMGS reference counts up over the whole run: R in its place.
std::string Normalized(const std::string& answer) {
    return std::regex_replace(answer, std::regex("\\+CMGS: [0-9]+"), "+CMGS: R");
}

std::string Listed(int index, int stat, const std::string& tpdu) {
    return "+CMGL: " + std::to_string(index) + "," + std::to_string(stat) + ",," + std::to_string(tpdu.size() / 2) +
           "\r\n" + kSca + tpdu;
}

class ModemSimReceiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SimClient::Available()) << "run through with-modemsim.sh";
        ASSERT_TRUE(sim.SetMode(kCom, "normal"));
        line = std::make_unique<ModemLine>(SimClient::DevicePath(kCom));
        ASSERT_TRUE(line->IsOpen()) << SimClient::DevicePath(kCom);
        Reset();
        sim.Clear();
    }
    void TearDown() override {
        if (line && line->IsOpen()) Reset();
    }

    // Every receiving setting back to the power-on state, the storage empty.
    void Reset() {
        ASSERT_TRUE(sim.AcceptCnmi(kCom, "all"));
        ASSERT_TRUE(sim.SetUnsolicited(kCom, "idle"));
        ASSERT_TRUE(sim.SetReports(kCom, 50, 0));
        ASSERT_TRUE(sim.SetAckTimeout(kCom, 10000));
        ASSERT_TRUE(sim.SetStorageError(kCom, false));
        ASSERT_TRUE(sim.EmptyStorage(kCom));
        ASSERT_TRUE(sim.SetStorageSize(kCom, 30));
        line->Write("ATZ\rATE0\rAT+CNMA\r");  // an acknowledgement still awaited is given
        line->ReadFor(100);
        ASSERT_EQ(Ask("AT+CSMS=0\r"), "\r\n+CSMS: 1,1,1\r\n" + kOk);
        ASSERT_EQ(Ask("AT+CNMI=2,0,0,0,1\r"), kOk);  // drops what mode 0 kept
        ASSERT_EQ(Ask("AT+CNMI=0,0,0,0,0\r"), kOk);
    }

    std::string Ask(const std::string& command, const std::string& end = kOk, int timeoutMs = 2000) {
        EXPECT_TRUE(line->Write(command));
        return line->ReadUntil(end, timeoutMs);
    }

    // What arrives until it holds this many line ends.
    std::string ReadLines(size_t count, int timeoutMs = 3000) {
        std::string got;
        const auto ends = [&got] {
            size_t n = 0;
            for (size_t at = got.find("\r\n"); at != std::string::npos; at = got.find("\r\n", at + 2)) ++n;
            return n;
        };
        for (int waited = 0; ends() < count && waited < timeoutMs; waited += 100) got += line->ReadUntil("\r\n", 100);
        return got;
    }

    SimClient sim;
    std::unique_ptr<ModemLine> line;
};

TEST_F(ModemSimReceiveTest, StorageCommandsAnswerAsAModemDoes) {
    ASSERT_EQ(sim.Deliver(kCom, ExtensionMessage()), 1);
    ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
    EXPECT_EQ(line->ReadFor(100), "");  // stored, with no indication asked for
    const std::string first = kSca + kExtension, second = kSca + kData;
    struct Row {
        const char* command;
        std::string answer;
    };
    const Row rows[] = {
        {"AT+CPMS=?", "\r\n+CPMS: (\"SM\"),(\"SM\"),(\"SM\")\r\n" + kOk},
        {"AT+CPMS?", "\r\n+CPMS: \"SM\",2,30,\"SM\",2,30,\"SM\",2,30\r\n" + kOk},
        {"AT+CPMS=\"SM\",\"SM\",\"SM\"", "\r\n+CPMS: 2,30,2,30,2,30\r\n" + kOk},
        {"AT+CPMS=\"SM\"", "\r\n+CPMS: 2,30,2,30,2,30\r\n" + kOk},
        {"AT+CPMS=\"ME\"", "\r\n+CMS ERROR: 302\r\n"},
        {"AT+CMGR=1", "\r\n+CMGR: 0,,28\r\n" + first + "\r\n" + kOk},  // and now read
        {"AT+CMGL", "\r\n" + Listed(2, 0, kData) + "\r\n" + kOk},    // unread; listed, read
        {"AT+CMGL=0", kOk},
        {"AT+CMGL=1", "\r\n" + Listed(1, 1, kExtension) + "\r\n" + Listed(2, 1, kData) + "\r\n" + kOk},
        {"AT+CMGL=4", "\r\n" + Listed(1, 1, kExtension) + "\r\n" + Listed(2, 1, kData) + "\r\n" + kOk},
        {"AT+CMGL=2", kOk},
        {"AT+CMGL=5", "\r\n+CMS ERROR: 304\r\n"},
        {"AT+CMGL=?", "\r\n+CMGL: (0-4)\r\n" + kOk},
        {"AT+CMGR=3", kOk},  // an empty slot
        {"AT+CMGR=31", "\r\n+CMS ERROR: 321\r\n"},
        {"AT+CMGD=?", "\r\n+CMGD: (1-30),(0-4)\r\n" + kOk},
        {"AT+CMGD=31", "\r\n+CMS ERROR: 321\r\n"},
        {"AT+CMGD=1,9", "\r\n+CMS ERROR: 304\r\n"},
        {"AT+CMGD=1", kOk},
        {"AT+CMGD=1", kOk},  // already empty
        {"AT+CMGL=4", "\r\n" + Listed(2, 1, kData) + "\r\n" + kOk},
        {"AT+CMGR=2", "\r\n+CMGR: 1,,21\r\n" + second + "\r\n" + kOk},
    };
    for (const Row& row : rows) {
        const std::string end = row.answer.substr(row.answer.size() - 4);
        EXPECT_EQ(Ask(std::string(row.command) + "\r", end), row.answer) << row.command;
    }
}

TEST_F(ModemSimReceiveTest, DeleteFlagsTakeTheirKindsOfMessages) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
    struct Row {
        const char* read;  // a command that reads a message first, or ""
        const char* command;
        std::vector<int> left;
    };
    const Row rows[] = {
        {"AT+CMGR=1\r", "AT+CMGD=0,1\r", {2, 3}},  // the read ones
        {"AT+CMGR=2\r", "AT+CMGD=0,2\r", {3}},     // read and sent
        {"", "AT+CMGD=0,3\r", {3}},                // read, sent and unsent: not the unread
        {"", "AT+CMGD=0,4\r", {}},                 // all
    };
    for (const Row& row : rows) {
        if (*row.read) Ask(row.read);
        EXPECT_EQ(Ask(row.command), kOk) << row.command;
        EXPECT_EQ(sim.StoredIndexes(kCom), row.left) << row.command;
    }
}

TEST_F(ModemSimReceiveTest, DeliverBuildsThePdusOfEveryKindOfMessage) {
    SimDelivery eightBitParts;
    eightBitParts.text = "abc";
    eightBitParts.parts = 2;
    eightBitParts.reference = 200;
    eightBitParts.order = {2, 1};
    SimDelivery sixteenBitParts;
    sixteenBitParts.text = "\xc3\xa4\xc3\xb6\xc3\xbc";
    sixteenBitParts.coding = "ucs2";
    sixteenBitParts.parts = 3;
    sixteenBitParts.refBits = 16;
    sixteenBitParts.reference = 0xFFFF;
    sixteenBitParts.order = {3, 1, 2};
    struct Row {
        SimDelivery message;
        std::vector<std::string> tpdus;  // as they arrive
    };
    // The default sender +491701234567 and time stamp 2026-01-02 03:04:05 +01:00.
    const std::string parts8 = "440C91947110325476000062102030405040", parts16 = "440C91947110325476000862102030405040";
    const Row rows[] = {
        {ExtensionMessage(), {kExtension}},
        {SurrogateMessage(), {kSurrogate}},
        {DataMessage(), {kData}},
        // 7 septets of header and fill bits before the text; "c" alone in part 2.
        {eightBitParts, {parts8 + "08050003C80202C6", parts8 + "09050003C80201C262"}},
        {sixteenBitParts,
         {parts16 + "09060804FFFF030300FC", parts16 + "09060804FFFF030100E4", parts16 + "09060804FFFF030200F6"}},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(sim.EmptyStorage(kCom));
        ASSERT_EQ(sim.Deliver(kCom, row.message), static_cast<int>(row.tpdus.size())) << row.message.Words();
        std::string listing;
        for (size_t i = 0; i < row.tpdus.size(); ++i)
            listing += (i ? "\r\n" : "") + Listed(static_cast<int>(i) + 1, 0, row.tpdus[i]);
        EXPECT_EQ(Ask("AT+CMGL=4\r"), "\r\n" + listing + "\r\n" + kOk) << row.message.Words();
    }
}

TEST_F(ModemSimReceiveTest, DeliverRefusesWhatNoNetworkWouldBring) {
    const auto with = [](void (*change)(SimDelivery&)) {
        SimDelivery d;
        d.text = "Hi";
        change(d);
        return d;
    };
    const SimDelivery rows[] = {
        with([](SimDelivery& d) { d.text = "\xe4\xb8\xad"; d.coding = "gsm7"; }),  // not in the 7-bit alphabet
        with([](SimDelivery& d) { d.text = std::string(161, 'x'); d.parts = 1; }),
        with([](SimDelivery& d) { d.parts = 3; }),                                // two characters
        with([](SimDelivery& d) { d.parts = 2; d.order = {1, 3}; }),
        with([](SimDelivery& d) { d.scts = "2026-01-02T03:04:05+01:10"; }),       // not in quarters
        with([](SimDelivery& d) { d.scts = "2026-01-02 03:04:05"; }),
        with([](SimDelivery& d) { d.from = "an overlong name"; }),
        with([](SimDelivery& d) { d.reference = 256; }),                          // 8-bit reference
        with([](SimDelivery& d) { d.data = "0G"; }),
    };
    for (const SimDelivery& row : rows) EXPECT_EQ(sim.Deliver(kCom, row), 0) << row.Words();
    std::string reply;
    EXPECT_FALSE(sim.Command("deliver 3 colour=red text=Hi", &reply));
    EXPECT_TRUE(sim.StoredIndexes(kCom).empty());
    // Long texts become as many parts as they need: 153 septets each.
    SimDelivery longText;
    longText.text = std::string(307, 'x');
    EXPECT_EQ(sim.Deliver(kCom, longText), 3);
}

TEST_F(ModemSimReceiveTest, IndicationsAndDirectDeliveriesFollowCnmi) {
    struct Row {
        const char* cnmi;
        std::string unsolicited;
        std::vector<int> stored;
    };
    const std::string direct = "\r\n+CMT: ,21\r\n" + kSca + kData + "\r\n";
    const Row rows[] = {
        {"2,0,0,0,0", "", {1}},
        {"2,1,0,0,0", "\r\n+CMTI: \"SM\",1\r\n", {1}},
        {"1,3,0,0,0", "\r\n+CMTI: \"SM\",1\r\n", {1}},
        {"2,2,0,0,0", direct, {}},
        {"2,2", direct, {}},  // the fields left out are 0
        {"0,1,0,0,0", "", {1}},  // kept in the modem while mode is 0
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(sim.EmptyStorage(kCom));
        ASSERT_EQ(Ask(std::string("AT+CNMI=") + row.cnmi + "\r"), kOk) << row.cnmi;
        ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
        if (row.unsolicited.empty()) EXPECT_EQ(line->ReadFor(150), "") << row.cnmi;
        else EXPECT_EQ(line->ReadUntil(row.unsolicited, 2000), row.unsolicited) << row.cnmi;
        EXPECT_EQ(sim.StoredIndexes(kCom), row.stored) << row.cnmi;
    }
    // What mode 0 kept follows the answer that lets it go (bfr 0), or is dropped (bfr 1).
    EXPECT_EQ(Ask("AT+CNMI=2,1,0,0,0\r", "\",1\r\n"), kOk + "\r\n+CMTI: \"SM\",1\r\n");
    ASSERT_EQ(Ask("AT+CNMI=0,1,0,0,0\r"), kOk);
    ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
    EXPECT_EQ(Ask("AT+CNMI=2,1,0,0,1\r"), kOk);
    EXPECT_EQ(line->ReadFor(150), "");
    EXPECT_EQ(Ask("AT+CNMI?\r"), "\r\n+CNMI: 2,1,0,0,1\r\n" + kOk);
    EXPECT_EQ(Ask("AT+CNMI=?\r"), "\r\n+CNMI: (0-3),(0-3),(0-3),(0-2),(0,1)\r\n" + kOk);
    EXPECT_EQ(Ask("AT+CNMI=2,4\r", "ERROR\r\n"), "\r\nERROR\r\n");
}

// With AT+CSMS=1 every direct delivery waits for AT+CNMA before the next one comes; one
// that is not acknowledged in time turns the routing off and lands in the storage.
TEST_F(ModemSimReceiveTest, DirectDeliveriesWaitForTheirAcknowledgement) {
    const std::string direct = "\r\n+CMT: ,21\r\n" + kSca + kData + "\r\n";
    EXPECT_EQ(Ask("AT+CSMS?\r"), "\r\n+CSMS: 0,1,1,1\r\n" + kOk);
    EXPECT_EQ(Ask("AT+CNMA\r", "\r\n"), "\r\n+CMS ERROR: 340\r\n");  // nothing to acknowledge
    ASSERT_EQ(Ask("AT+CSMS=1\r"), "\r\n+CSMS: 1,1,1\r\n" + kOk);
    ASSERT_EQ(Ask("AT+CNMI=2,2,0,0,0\r"), kOk);
    ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
    ASSERT_EQ(sim.Deliver(kCom, ExtensionMessage()), 1);
    EXPECT_EQ(line->ReadUntil(direct, 2000), direct);
    EXPECT_EQ(line->ReadFor(150), "");  // the second waits
    const std::string second = "\r\n+CMT: ,28\r\n" + kSca + kExtension + "\r\n";
    EXPECT_EQ(Ask("AT+CNMA\r", second), kOk + second);
    EXPECT_EQ(Ask("AT+CNMA=0\r"), kOk);
    EXPECT_EQ(Ask("AT+CNMA\r", "\r\n"), "\r\n+CMS ERROR: 340\r\n");

    ASSERT_TRUE(sim.SetAckTimeout(kCom, 200));
    ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
    EXPECT_EQ(line->ReadUntil(direct, 2000), direct);
    ASSERT_TRUE(sim.WaitFor([](const std::vector<SimRecord>& r) {
        for (const SimRecord& s : r)
            if (s.type == "ack_timeout") return true;
        return false;
    }, 3000));
    EXPECT_EQ(Ask("AT+CNMI?\r"), "\r\n+CNMI: 2,0,0,0,0\r\n" + kOk);
    EXPECT_EQ(Ask("AT+CMGL=4\r"), "\r\n" + Listed(1, 0, kData) + "\r\n" + kOk);
}

TEST_F(ModemSimReceiveTest, RefusesTheCnmiSettingsItIsToldTo) {
    ASSERT_TRUE(sim.AcceptCnmi(kCom, "2,1,0,2,0 1,*,0,*,0"));
    struct Row {
        const char* settings;
        std::string answer;
    };
    const Row rows[] = {
        {"2,1,0,2,0", kOk},
        {"2,2,0,1,0", "\r\n+CMS ERROR: 303\r\n"},
        {"1,2,0,1,0", kOk},
        {"1,2,0,1,1", "\r\n+CMS ERROR: 303\r\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Ask(std::string("AT+CNMI=") + row.settings + "\r", "\r\n"), row.answer) << row.settings;
    ASSERT_TRUE(sim.AcceptCnmi(kCom, "none"));
    EXPECT_EQ(Ask("AT+CNMI=2,1,0,2,0\r", "\r\n"), "\r\n+CMS ERROR: 303\r\n");
    EXPECT_EQ(Ask("AT+CNMI?\r"), "\r\n+CNMI: 1,2,0,1,0\r\n" + kOk);  // the last one taken
    EXPECT_FALSE(sim.AcceptCnmi(kCom, "2,1,0"));
    EXPECT_FALSE(sim.AcceptCnmi(kCom, "2,1,0,3,0"));
}

TEST_F(ModemSimReceiveTest, FullStorageMakesTheNetworkHoldTheRest) {
    ASSERT_TRUE(sim.SetStorageSize(kCom, 2));
    ASSERT_EQ(Ask("AT+CNMI=2,1,0,0,0\r"), kOk);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
    const std::string two = "\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n";
    EXPECT_EQ(line->ReadUntil(two, 2000), two);
    EXPECT_EQ(line->ReadFor(150), "");
    EXPECT_EQ(Ask("AT+CPMS?\r"), "\r\n+CPMS: \"SM\",2,2,\"SM\",2,2,\"SM\",2,2\r\n" + kOk);
    EXPECT_FALSE(sim.SetStorageSize(kCom, 1));  // slot 2 is in use
    // A freed slot takes what the network held, after the answer.
    EXPECT_EQ(Ask("AT+CMGD=1\r", "\",1\r\n"), kOk + "\r\n+CMTI: \"SM\",1\r\n");
}

// TP-SRR in a submit's first octet asks for a status report: it comes after the set delay,
// names the +CMGS reference and the recipient, and carries the set TP-ST.
TEST_F(ModemSimReceiveTest, StatusReportsForPiecesThatAskForOne) {
    const std::string withReport = "003100099121436587F90008010400480069";  // +123456789, "Hi", TP-SRR
    const auto send = [&](const std::string& pdu) {
        const std::string answer = Ask("AT+CMGS=017\r" + pdu + "\x1a");
        const size_t at = answer.find("+CMGS: ");
        return at == std::string::npos ? -1 : std::stoi(answer.substr(at + 7));
    };
    struct Row {
        const char* cnmi;
        int status;
        const char* unsolicited;  // what comes before the PDU ("" when it is stored)
    };
    const Row rows[] = {{"2,1,0,2,0", 0, "+CDSI: \"SM\",1"}, {"2,1,0,1,0", 0x41, "+CDS: 24"}, {"2,1,0,0,0", 0x20, ""}};
    for (const Row& row : rows) {
        ASSERT_TRUE(sim.EmptyStorage(kCom));
        ASSERT_TRUE(sim.SetReports(kCom, 100, row.status));
        ASSERT_EQ(Ask(std::string("AT+CNMI=") + row.cnmi + "\r"), kOk);
        const int reference = send(withReport);
        ASSERT_GT(reference, 0);
        std::string pdu;
        if (std::string(row.unsolicited).compare(0, 5, "+CDS:") == 0) {
            const std::string got = ReadLines(3);
            ASSERT_EQ(got.substr(0, 12), "\r\n+CDS: 24\r\n") << got;
            pdu = got.substr(12, got.size() - 14);
        } else {
            if (*row.unsolicited) {
                const std::string indication = std::string("\r\n") + row.unsolicited + "\r\n";
                EXPECT_EQ(line->ReadUntil(indication, 3000), indication);
            } else {
                ASSERT_TRUE(sim.WaitFor([&](const std::vector<SimRecord>&) { return !sim.StoredIndexes(kCom).empty(); },
                                        3000));
            }
            const std::string answer = Ask("AT+CMGR=1\r");
            ASSERT_EQ(answer.substr(0, 16), "\r\n+CMGR: 0,,24\r\n") << answer;
            pdu = answer.substr(16, answer.size() - 16 - 2 - kOk.size());
        }
        // Service centre, TP-MTI 10 with TP-MMS, the reference, the recipient, two time
        // stamps, TP-ST.
        ASSERT_EQ(pdu.size(), kSca.size() + 48) << pdu;
        char expected[8];
        std::snprintf(expected, sizeof expected, "06%02X", reference);
        EXPECT_EQ(pdu.substr(0, kSca.size() + 4), kSca + expected) << pdu;
        EXPECT_EQ(pdu.substr(kSca.size() + 4, 14), "099121436587F9") << pdu;
        char status[4];
        std::snprintf(status, sizeof status, "%02X", row.status);
        EXPECT_EQ(pdu.substr(pdu.size() - 2), status) << pdu;
    }
    // A submit that asks for none gets none.
    ASSERT_TRUE(sim.EmptyStorage(kCom));
    ASSERT_GT(send("001100099121436587F90008010400480069"), 0);
    EXPECT_EQ(line->ReadFor(300), "");
    EXPECT_TRUE(sim.StoredIndexes(kCom).empty());
}

TEST_F(ModemSimReceiveTest, FaultsOfTheReceivingSide) {
    ASSERT_EQ(Ask("AT+CNMI=2,1,0,0,0\r"), kOk);
    SimDelivery broken = DataMessage();
    broken.fault = "broken";
    ASSERT_EQ(sim.Deliver(kCom, broken), 1);
    EXPECT_EQ(line->ReadUntil("\",1\r\n", 2000), "\r\n+CMTI: \"SM\",1\r\n");
    const std::string cut = std::string(kData).substr(0, std::string(kData).size() - 2);  // UDL 4, 3 octets
    EXPECT_EQ(Ask("AT+CMGR=1\r"), "\r\n+CMGR: 0,,20\r\n" + kSca + cut + "\r\n" + kOk);

    SimDelivery empty;
    empty.fault = "empty";
    ASSERT_EQ(sim.Deliver(kCom, empty), 1);
    EXPECT_EQ(line->ReadUntil("\",2\r\n", 2000), "\r\n+CMTI: \"SM\",2\r\n");
    EXPECT_EQ(Ask("AT+CMGR=2\r"), kOk);

    SimDelivery repeated = DataMessage();
    repeated.fault = "repeat";
    ASSERT_EQ(sim.Deliver(kCom, repeated), 1);
    const std::string twice = "\r\n+CMTI: \"SM\",2\r\n\r\n+CMTI: \"SM\",2\r\n";
    EXPECT_EQ(line->ReadUntil(twice, 2000), twice);
    EXPECT_EQ(sim.StoredIndexes(kCom), (std::vector<int>{1, 2}));

    ASSERT_TRUE(sim.SetStorageError(kCom, true));
    for (const char* command : {"AT+CPMS?\r", "AT+CPMS=\"SM\"\r", "AT+CMGL=4\r", "AT+CMGR=1\r", "AT+CMGD=1\r"})
        EXPECT_EQ(Ask(command, "\r\n"), "\r\n+CMS ERROR: 320\r\n") << command;
    ASSERT_TRUE(sim.SetStorageError(kCom, false));
    EXPECT_EQ(Ask("AT+CMGD=1\r"), kOk);
}

// Where an indication lands in the middle of an AT+CMGS exchange.
TEST_F(ModemSimReceiveTest, UnsolicitedLinesInTheMiddleOfAnExchange) {
    ASSERT_EQ(Ask("AT+CNMI=2,1,0,0,0\r"), kOk);
    const std::string pdu = std::string("001100099121436587F90008010400480069") + "\x1a";
    const std::string indication = "\r\n+CMTI: \"SM\",1\r\n", answer = "\r\n+CMGS: R\r\n" + kOk;
    const std::string prompt = "\r\n> ";
    struct Row {
        const char* placement;
        bool deliverFirst;        // before AT+CMGS, else after its prompt
        std::string afterPrompt;  // what follows the command up to its end
        std::string afterPdu;
    };
    const Row rows[] = {
        {"idle", false, prompt, answer + indication},
        {"now", false, prompt + indication, answer},
        {"prompt", true, prompt + indication, answer},
        {"info", true, prompt, "\r\n+CMGS: R\r\n" + indication + kOk},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(sim.EmptyStorage(kCom));
        ASSERT_TRUE(sim.SetUnsolicited(kCom, row.placement));
        if (row.deliverFirst) {
            ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
            EXPECT_EQ(Ask("AT\r"), kOk) << row.placement;  // held: no information lines in this answer
        }
        std::string got = Ask("AT+CMGS=017\r", row.deliverFirst ? row.afterPrompt : prompt);
        if (!row.deliverFirst) {
            ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
            got += line->ReadFor(150);
        }
        EXPECT_EQ(got, row.afterPrompt) << row.placement;
        const std::string end = row.afterPdu.substr(row.afterPdu.size() - 6);
        EXPECT_EQ(Normalized(Ask(pdu, end)), row.afterPdu) << row.placement;
    }
    // With an answer still waiting for the network, "now" goes ahead of it.
    ASSERT_TRUE(sim.EmptyStorage(kCom));
    ASSERT_TRUE(sim.SetMode(kCom, "submit 400"));
    ASSERT_TRUE(sim.SetUnsolicited(kCom, "now"));
    EXPECT_EQ(Ask("AT+CMGS=017\r" + pdu, prompt), prompt);
    ASSERT_EQ(sim.Deliver(kCom, DataMessage()), 1);
    EXPECT_EQ(Normalized(line->ReadUntil(kOk, 3000)), indication + answer);
}

}  // namespace
