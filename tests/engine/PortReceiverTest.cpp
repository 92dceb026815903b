// The receiving side of one port, alone: which command it asks for next and what it makes of
// the modem's answers (the opening's AT+CNMI and list, reads after indications, deletions
// only of what the host took, the bound of the host's queue, polling, a new opening).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PortReceiver.h"
#include "engine/ReceivedQueue.h"

namespace {

const std::string HowAreYou = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
const std::string Stop = "0791947122723033000CD0CDB7DC9E5E030000626003329595220453EA130A";

class Receiver : public ::testing::Test {
protected:
    void Open(int32_t bound = 10, bool reports = false)
    {
        Queue.SetBound(bound);
        ReceiveSettings settings;
        settings.Enabled = true;
        settings.Reports = reports;
        Port.Begin(settings, 3, Queue, Now);
    }

    // The next command, answered with lines (and OK, unless refused); "" when none is due.
    std::string Exchange(const std::vector<std::string>& lines = {}, bool ok = true)
    {
        std::string command;
        if (!Port.NextCommand(Now, command)) return "";
        std::string answer;
        for (const std::string& line : lines) answer += line + " | ";
        answer += ok ? "OK | " : "ERROR | ";
        Port.Answered(answer, ok, Now);
        return command;
    }

    std::string TakeText()
    {
        std::string text = "(none)";
        Queue.TakeMessage([&](const ReceivedQueue::Message& message) {
            text = message.Text;
            return true;
        });
        return text;
    }

    ReceivedQueue Queue;
    PortReceiver Port;
    uint64_t Now = 1000;
};

TEST_F(Receiver, TheOpeningListsAndOnlyWhatTheHostTookIsDeleted)
{
    Open();
    EXPECT_EQ("AT+CNMI=2,1,0,0,0", Exchange({}, false));
    EXPECT_EQ("AT+CNMI=1,1,0,0,0", Exchange());
    EXPECT_FALSE(Port.Settled());
    EXPECT_EQ("AT+CMGL=4", Exchange({"+CMGL: 4,1,,37", HowAreYou, "+CMGL: 9,1,,30", Stop}));
    EXPECT_TRUE(Port.Settled());
    // Nothing is deleted before the host takes it.
    EXPECT_EQ("", Exchange());
    EXPECT_EQ("How are you?", TakeText());
    EXPECT_EQ("AT+CMGD=4", Exchange());
    EXPECT_EQ("", Exchange());
    Queue.Clear(3);
    EXPECT_EQ("AT+CMGD=9", Exchange());
    EXPECT_EQ("(none)", TakeText());
}

TEST_F(Receiver, IndicationsReadsAndRepeats)
{
    Open(10, true);
    EXPECT_EQ("AT+CNMI=2,1,0,1,0", Exchange());
    EXPECT_EQ("AT+CMGL=4", Exchange());
    Port.Unsolicited(LineClassifier::Kind::Indication, "+CMTI: \"SM\",2");
    Port.Unsolicited(LineClassifier::Kind::Indication, "+CMTI: \"SM\",2");
    Port.Unsolicited(LineClassifier::Kind::Indication, "+CMTI: \"SM\",5");
    EXPECT_EQ("AT+CMGR=2", Exchange({"+CMGR: 0,,37", HowAreYou}));
    // An empty slot: only OK.
    EXPECT_EQ("AT+CMGR=5", Exchange());
    EXPECT_EQ("", Exchange());
    // Indicated again once read: not read again.
    Port.Unsolicited(LineClassifier::Kind::Indication, "+CMTI: \"SM\",2");
    EXPECT_EQ("", Exchange());
    EXPECT_EQ("How are you?", TakeText());
    EXPECT_EQ("(none)", TakeText());
}

TEST_F(Receiver, AFullQueueLeavesTheRestOnTheModem)
{
    Open(1);
    EXPECT_EQ("AT+CNMI=2,1,0,0,0", Exchange());
    EXPECT_EQ("AT+CMGL=4", Exchange({"+CMGL: 1,1,,37", HowAreYou, "+CMGL: 2,1,,30", Stop}));
    Port.Unsolicited(LineClassifier::Kind::Indication, "+CMTI: \"SM\",3");
    // Full: no read, no list.
    EXPECT_EQ("", Exchange());
    EXPECT_EQ("How are you?", TakeText());
    EXPECT_EQ("AT+CMGL=4", Exchange({"+CMGL: 1,1,,37", HowAreYou, "+CMGL: 2,1,,30", Stop}));
    EXPECT_EQ("AT+CMGD=1", Exchange());
    EXPECT_EQ("", Exchange());
    EXPECT_EQ("STOP", TakeText());
    EXPECT_EQ("AT+CMGD=2", Exchange());
    EXPECT_EQ("AT+CMGR=3", Exchange());
}

TEST_F(Receiver, AModemWithoutIndicationsIsPolled)
{
    Open();
    for (const char* command : {"AT+CNMI=2,1,0,0,0", "AT+CNMI=1,1,0,0,0", "AT+CNMI=2,1", "AT+CNMI=1,1"})
        EXPECT_EQ(command, Exchange({}, false));
    EXPECT_EQ("AT+CMGL=4", Exchange({}, false));
    EXPECT_EQ("", Exchange());
    Now += 29999;
    EXPECT_EQ("", Exchange());
    Now += 1;
    EXPECT_EQ("AT+CMGL=4", Exchange());
}

TEST_F(Receiver, ANewOpeningDropsTheCopiesAndDeletionsOfTheLastOne)
{
    Open();
    EXPECT_EQ("AT+CNMI=2,1,0,0,0", Exchange());
    EXPECT_EQ("AT+CMGL=4", Exchange({"+CMGL: 1,1,,37", HowAreYou, "+CMGL: 2,1,,30", Stop}));
    EXPECT_EQ("How are you?", TakeText());
    Port.End();
    Open();
    // The slot taken is not deleted by the new opening: its list may hold another message
    // there; the one not taken comes again from the list.
    EXPECT_EQ("(none)", TakeText());
    EXPECT_EQ("AT+CNMI=2,1,0,0,0", Exchange());
    EXPECT_EQ("AT+CMGL=4", Exchange({"+CMGL: 2,1,,30", Stop}));
    EXPECT_EQ("", Exchange());
    EXPECT_EQ("STOP", TakeText());
    EXPECT_EQ("AT+CMGD=2", Exchange());
}

}  // namespace
