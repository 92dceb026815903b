// The harness end to end: the simulator is up around the test, its COM ports open through
// the platform's serial interface (under Wine: Wine's COM mapping to the simulator's
// links), and SimClient steers it and reads its record, natively or under Wine.
#include <gtest/gtest.h>

#include "SimClient.h"
#include "TestPort.h"

namespace {

constexpr int kFirstCom = 2;
const std::string kOk = "\r\nOK\r\n";

TEST(HarnessTest, EnvironmentNamesEveryModem) {
    ASSERT_TRUE(SimClient::Available());
    EXPECT_FALSE(SimClient::DevicePath(kFirstCom).empty());
    EXPECT_FALSE(SimClient::DevicePath(kFirstCom + 1).empty());
    EXPECT_NE(SimClient::DevicePath(kFirstCom), SimClient::DevicePath(kFirstCom + 1));
    EXPECT_TRUE(SimClient::DevicePath(kFirstCom + 2).empty());
    EXPECT_FALSE(SimClient::RecordPath().empty());
}

TEST(HarnessTest, ComPortsReachTheirOwnModem) {
    SimClient sim;
    ASSERT_TRUE(sim.SetMode(kFirstCom + 1, "error"));
    for (int com : {kFirstCom, kFirstCom + 1}) {
        TestPort port(com);
        ASSERT_TRUE(port.IsOpen()) << "COM" << com;
        ASSERT_TRUE(port.Write("ATE0\r"));
        std::string answer = port.ReadUntil(com == kFirstCom ? kOk : "ERROR\r\n", 5000);
        EXPECT_NE(answer.find(com == kFirstCom ? "OK" : "ERROR"), std::string::npos) << "COM" << com;
    }
    ASSERT_TRUE(sim.SetMode(kFirstCom + 1, "normal"));
}

TEST(HarnessTest, RecordShowsTheMessageSentThroughTheComPort) {
    SimClient sim;
    sim.Clear();
    TestPort port(kFirstCom);
    ASSERT_TRUE(port.IsOpen());
    ASSERT_TRUE(port.Write("AT+CMGS=017\r001100099121436587F90008010400480069\x1a"));
    EXPECT_NE(port.ReadUntil(kOk, 5000).find("+CMGS: "), std::string::npos);
    ASSERT_TRUE(sim.WaitFor([](const std::vector<SimRecord>& r) {
        for (const SimRecord& s : r)
            if (s.type == "sms") return true;
        return false;
    }, 5000));
    std::vector<SimRecord> sms = sim.Records(kFirstCom, "sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_EQ(sms[0].number, "+123456789");
    EXPECT_EQ(sms[0].text, "Hi");
    EXPECT_TRUE(sms[0].ok);
    std::vector<SimRecord> commands = sim.Records(kFirstCom, "command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, "AT+CMGS=017");
}

// A message that SimClient delivers (its text percent-encoded by the client, natively or
// under Wine) is indicated on the COM port and read back from the modem's storage.
TEST(HarnessTest, DeliveredMessageIsIndicatedAndReadThroughTheComPort) {
    SimClient sim;
    ASSERT_TRUE(sim.EmptyStorage(kFirstCom));
    TestPort port(kFirstCom);
    ASSERT_TRUE(port.IsOpen());
    ASSERT_TRUE(port.Write("ATE0\rAT+CNMI=2,1,0,0,0\r"));
    port.ReadUntil(kOk + kOk, 5000);
    SimDelivery message;
    message.from = "Morvik AG";
    message.text = "a b%\xe2\x82\xac";  // a blank, a percent sign and a euro sign survive the encoding
    message.scts = "2026-01-02T03:04:05+01:00";
    ASSERT_EQ(sim.Deliver(kFirstCom, message), 1) << message.Words();
    EXPECT_EQ(port.ReadUntil("\",1\r\n", 5000), "\r\n+CMTI: \"SM\",1\r\n");
    EXPECT_EQ(sim.StoredIndexes(kFirstCom), std::vector<int>{1});
    ASSERT_TRUE(port.Write("AT+CMGR=1\r"));
    // From "Morvik AG", 7-bit "a b%€" (the euro sign an escape pair: six septets).
    EXPECT_EQ(port.ReadUntil(kOk, 5000),
              "\r\n+CMGR: 0,,27\r\n07915155100000F00410D0CDB7DC9E5E838247000062102030405040066190B8B42903\r\n" + kOk);
    ASSERT_TRUE(port.Write("AT+CNMI=0,0,0,0,0\r"));
    port.ReadUntil(kOk, 5000);
    ASSERT_TRUE(sim.EmptyStorage(kFirstCom));
}

TEST(HarnessTest, ControlErrorsAreReported) {
    SimClient sim;
    std::string reply;
    EXPECT_FALSE(sim.Command("mode 7 normal", &reply));
    EXPECT_EQ(reply.compare(0, 4, "ERR "), 0) << reply;
    EXPECT_FALSE(sim.SetMode(kFirstCom, "sideways"));
}

// Last: the modem stays gone for the rest of the run.
TEST(HarnessTest, HungUpModemCannotBeOpenedAgain) {
    SimClient sim;
    {
        TestPort port(kFirstCom + 1);
        ASSERT_TRUE(port.IsOpen());
        ASSERT_TRUE(sim.SetMode(kFirstCom + 1, "hangup"));
        // Reads end instead of waiting for bytes that cannot come.
        port.ReadUntil("never", 3000);
    }
    TestPort again(kFirstCom + 1);
    EXPECT_FALSE(again.IsOpen());
    EXPECT_FALSE(sim.SetMode(kFirstCom + 1, "normal"));
    EXPECT_EQ(sim.Records(kFirstCom + 1, "hangup").size(), 1u);
    TestPort other(kFirstCom);
    EXPECT_TRUE(other.IsOpen());
}

}  // namespace
