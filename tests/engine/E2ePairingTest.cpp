// Which answer belongs to which piece, when the modem's answers do not come when expected:
// an answer later than the send bound, a modem slower than the opening's waits, an
// information line that holds the letters OK, unsolicited lines, a modem that never
// prompts. A piece is logged "Success" only for an OK that the modem gave to that very PDU.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "EngineMode.h"
#include "SimFixture.h"

namespace {

class E2ePairing : public SimFixture {
protected:
    // The outcome ("Success", "Fail" or "") that the log gives the piece text.
    static std::string Outcome(MorvikHost& host, const std::string& phone, const std::string& text)
    {
        const std::string head = "Send Msg " + phone + " [" + text + "] ";
        for (const std::string& line : host.Log()) {
            if (line.compare(0, head.size(), head) == 0) return line.substr(head.size());
        }
        return "";
    }

    // Sends each text as a message of its own on port 0 and waits for all outcomes.
    std::vector<std::string> SendAll(MorvikHost& host, const std::vector<std::string>& texts, int timeoutMs)
    {
        for (const std::string& text : texts) EXPECT_EQ(1, host->SendSms(0, 0, "+4917012345", text.c_str())) << text;
        std::vector<std::string> outcomes;
        for (const std::string& text : texts) {
            EXPECT_TRUE(WaitUntil([&] { return !Outcome(host, "+4917012345", text).empty(); }, timeoutMs)) << text;
            outcomes.push_back(Outcome(host, "+4917012345", text));
        }
        return outcomes;
    }

    // The modem's own answer to each PDU, by its text.
    std::map<std::string, std::string> Answers()
    {
        std::map<std::string, std::string> answers;
        for (const SimRecord& sms : Messages(1)) answers[sms.text] = sms.answer;
        return answers;
    }
};

// The first PDU is answered 5 s late, past the 3 s bound of the test build; the second is
// refused, the third sent. Before: the late OK was credited to the refused piece.
TEST_F(E2ePairing, AnAnswerPastTheSendBoundIsNotTakenForTheNextPiece)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.Command("answers 1 late:5000 cms:500 ok"));

    const std::vector<std::string> outcomes = SendAll(host, {"Late one", "Refused one", "Plain one"}, 30000);
    EXPECT_EQ((std::vector<std::string>{"Fail", "Fail", "Success"}), outcomes);
    EXPECT_EQ("+CMS ERROR: 500", Answers()["Refused one"]);
    EXPECT_EQ("", MissingInOrder(host.Log(), {"Open Port 0 Success ", "WRITE: <ESC>",
                                               "Send Msg +4917012345 [Late one] Fail"}))
        << "the unanswered piece's text entry is ended";
}

// A modem that answers every command after 7 s, beyond the opening's 5 s waits. Before: the
// opening took the answers of earlier commands, returned 1 with code 0, and the refused
// pieces were logged as sent.
TEST_F(E2ePairing, AModemSlowerThanTheOpeningFailsItsTestAndItsRefusalsStayRefusals)
{
    if (EngineMode::FastPacing()) GTEST_SKIP() << "fast pacing takes a modem to prompt within 5 s";
    ASSERT_TRUE(Sim.SetMode(1, "slow 7000 cms 500"));
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    EXPECT_EQ(1, host->OpenSms(0));
    EXPECT_EQ(6, host->GetSmsError());
    EXPECT_EQ(1, host.Count("Test AT Cmd Fail"));

    const std::vector<std::string> outcomes = SendAll(host, {"Slow one", "Slow two"}, 60000);
    EXPECT_EQ((std::vector<std::string>{"Fail", "Fail"}), outcomes);
    EXPECT_EQ(5, host->GetSmsError());
}

// "+INFO: LOOKUP" holds the letters OK and ends each wait of the opening early; the real OK
// after it must not answer a later command. Before: the refused pieces were logged as sent.
TEST_F(E2ePairing, AnOkInsideAWordDuringTheOpeningLeavesNoOkForThePieces)
{
    ASSERT_TRUE(Sim.SetMode(1, "okword"));
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.SetMode(1, "cms 500"));

    const std::vector<std::string> outcomes = SendAll(host, {"Word one", "Word two"}, 30000);
    EXPECT_EQ((std::vector<std::string>{"Fail", "Fail"}), outcomes);
}

// A run of faults on one port, as a soak meets them: a late answer, a prompt without an
// answer, a refusal. Every "Success" has the modem's OK for that PDU, and the port is back
// in step for the last pieces.
TEST_F(E2ePairing, ARunOfLateSilentAndRefusedAnswersCreditsEachPieceItsOwn)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.Command("answers 1 ok late:5000 silent ok cms:500 late:4000 ok ok"));

    const std::vector<std::string> texts = {"r1", "r2 late", "r3 silent", "r4", "r5 refused", "r6 late", "r7", "r8"};
    const std::vector<std::string> outcomes = SendAll(host, texts, 40000);
    EXPECT_EQ((std::vector<std::string>{"Success", "Fail", "Fail", "Success", "Fail", "Fail", "Success", "Success"}),
              outcomes);
    std::map<std::string, std::string> answers = Answers();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (outcomes[i] == "Success") {
            EXPECT_EQ("OK", answers[texts[i]]) << texts[i];
        }
    }
}

// An unsolicited result between two pieces is logged and does not disturb the next one.
TEST_F(E2ePairing, AnUnsolicitedLineBetweenTwoPiecesIsLoggedAndDropped)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    EXPECT_EQ((std::vector<std::string>{"Success"}), SendAll(host, {"Before it"}, 20000));
    ASSERT_TRUE(Sim.Command("say 1 +CMTI: \"SM\",3"));
    ASSERT_TRUE(Sim.SetMode(1, "cms 500"));
    // Given time to arrive, so that it is unread when the next piece is written.
    WaitUntil([] { return false; }, 500);
    EXPECT_EQ((std::vector<std::string>{"Fail"}), SendAll(host, {"After it"}, 20000));
    const std::vector<std::string> log = host.Log();
    EXPECT_EQ("", MissingInOrder(log, {"Send Msg +4917012345 [Before it] Success", "READ: +CMTI: \"SM\",3 | ",
                                      "Send Msg +4917012345 [After it] Fail"}));
}

// A modem that answers without a prompt, in time, keeps working as it always has.
TEST_F(E2ePairing, AModemWithoutAPromptThatAnswersInTimeStillSends)
{
    if (EngineMode::FastPacing()) GTEST_SKIP() << "fast pacing writes a PDU only after the prompt";
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.Command("answers 1 noprompt noprompt"));
    EXPECT_EQ((std::vector<std::string>{"Success", "Success"}), SendAll(host, {"No prompt 1", "No prompt 2"}, 20000));
}


// A modem slower than the send bound for everything, its prompt too: each piece's prompt and
// OK come after its wait has run out, while the next piece would be written. Before: every
// piece after the first was logged "Success" with the OK of the one before it.
TEST_F(E2ePairing, APromptLaterThanTheSendBoundIsNotTakenForTheNextPiece)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.SetMode(1, "slow 4000"));
    EXPECT_EQ((std::vector<std::string>{"Fail", "Fail", "Fail"}), SendAll(host, {"Slow 1", "Slow 2", "Slow 3"}, 60000));
    ASSERT_TRUE(Sim.SetMode(1, "normal"));
    EXPECT_EQ((std::vector<std::string>{"Success"}), SendAll(host, {"Quick again"}, 30000));
}

// A piece that gets neither a prompt nor an answer is waited for past its bound, but for a
// grace only: the piece after it is sent.
TEST_F(E2ePairing, APieceWithoutPromptOrAnswerLeavesTheNextOneItsOwn)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.Command("answers 1 mute ok mute cms:500 ok"));
    EXPECT_EQ((std::vector<std::string>{"Fail", "Success", "Fail", "Fail", "Success"}),
              SendAll(host, {"Mute 1", "After 1", "Mute 2", "Refused", "After 2"}, 60000));
}

// A close cuts off the wait of a piece whose OK comes late, and the port is opened again at
// once: the late "+CMGS: <n>" and OK come first on the reopened port and answer no command
// of its opening. Before: the opening's AT took them for its own.
TEST_F(E2ePairing, ALateOkOfAPieceCutOffByACloseAnswersNoCommandOfTheReopening)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.Command("answers 1 late:2500"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+4917012345", "Cut off"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(1).size() >= 1; }, 20000));
    EXPECT_EQ(1, host->CloseSms(0));
    ASSERT_EQ(1, host->OpenSms(0));
    // The reopening's AT reads the late answer and its own OK after it.
    const std::vector<std::string> log = host.Log();
    const auto close = std::find(log.begin(), log.end(), "ClosePort 0 ");
    const auto test = std::find(close, log.end(), "WRITE: AT");
    ASSERT_NE(log.end(), test) << ::testing::PrintToString(log);
    ASSERT_NE(log.end(), test + 1);
    const std::string& read = test[1];
    EXPECT_EQ(0u, read.rfind("READ: +CMGS: ", 0)) << read;
    ASSERT_GE(read.size(), 13u);
    EXPECT_EQ(" | OK | OK | ", read.substr(read.size() - 13)) << read;
    ASSERT_TRUE(Sim.SetMode(1, "cms 500"));
    EXPECT_EQ((std::vector<std::string>{"Fail"}), SendAll(host, {"Refused after"}, 30000));
}

// A close cuts off an opening of a slow modem, and the port is opened again at once: the
// answers that the modem still owes the first opening come during the second. Before: each
// command of the second opening took the one before's answer, and the piece after it took
// the last command's OK, so a refused piece was logged "Success".
TEST_F(E2ePairing, AnOpeningCutOffByACloseLeavesItsLateAnswersToNoOtherCommand)
{
    ASSERT_TRUE(Sim.SetMode(1, "slow 1500 cms 500"));
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    int32_t first = -1;
    std::thread opener([&] { first = host->OpenSms(0); });
    const bool writing = host.WaitForLog("WRITE: AT+CGMI", 30000);
    EXPECT_EQ(1, host->CloseSms(0));
    opener.join();
    ASSERT_TRUE(writing);
    ASSERT_TRUE(host.WaitForLog("ClosePort 0 ", 20000));
    EXPECT_EQ(1, host->OpenSms(0));
    EXPECT_EQ((std::vector<std::string>{"Fail", "Fail"}), SendAll(host, {"Refused 1", "Refused 2"}, 60000));
}

// A modem that never prompts, after each fault that leaves the port out of step: a close
// that cuts a piece's wait off (twice), and an opening whose first AT is answered late.
// Before: once out of step, every piece waited for a prompt that never came and ended
// without an answer after the whole bound, although the modem sent each one with OK.
TEST_F(E2ePairing, AModemWithoutAPromptSendsAgainAfterEachFault)
{
    if (EngineMode::FastPacing()) GTEST_SKIP() << "fast pacing writes a PDU only after the prompt";
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    int round = 0;
    const auto cutClose = [&] {
        ASSERT_TRUE(Sim.Command("answers 1 late:2500"));
        const size_t before = Messages(1).size();
        const std::string text = "Cut off " + std::to_string(round);
        ASSERT_EQ(1, host->SendSms(0, 0, "+4917012345", text.c_str()));
        ASSERT_TRUE(WaitUntil([&] { return Messages(1).size() > before; }, 20000));
        EXPECT_EQ(1, host->CloseSms(0));
        ASSERT_EQ(1, host->OpenSms(0));
        ASSERT_TRUE(WaitUntil([&] { return !Outcome(host, "+4917012345", text).empty(); }, 20000));
    };
    const auto lateOpeningAnswer = [&] {
        // Counted before the close: the worker may log it before CloseSms returns.
        const int closes = host.Count("ClosePort 0 ");
        EXPECT_EQ(1, host->CloseSms(0));
        ASSERT_TRUE(host.WaitForLog("ClosePort 0 ", 20000, closes + 1));
        // The first AT of the opening is answered after its wait, the second at once.
        ASSERT_TRUE(Sim.SetMode(1, "slow 5500"));
        const int tests = host.Count("WRITE: AT");
        int32_t opened = -1;
        std::thread opener([&] { opened = host->OpenSms(0); });
        const bool written = host.WaitForLog("WRITE: AT", 20000, tests + 1);
        WaitUntil([] { return false; }, 1000);
        EXPECT_TRUE(Sim.SetMode(1, "normal"));
        opener.join();
        ASSERT_TRUE(written);
        ASSERT_EQ(1, opened);
        ASSERT_EQ(0, host.Count("Test AT Cmd Fail"));
    };
    const std::vector<std::function<void()>> faults = {cutClose, cutClose, lateOpeningAnswer};
    for (const std::function<void()>& fault : faults) {
        ++round;
        fault();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Sim.Command("answers 1 noprompt noprompt"));
        const std::string first = "No prompt " + std::to_string(round) + "a";
        const std::string second = "No prompt " + std::to_string(round) + "b";
        EXPECT_EQ((std::vector<std::string>{"Success", "Success"}), SendAll(host, {first, second}, 30000))
            << "after fault " << round;
        EXPECT_EQ("OK", Answers()[first]);
    }
}

// A piece's prompt that comes after its wait, within the grace: an ESC follows it, so that a
// modem that ignored the ESC written before its prompt does not take the next command into
// the text entry. Before: the next piece's AT+CMGS came straight after the late prompt.
TEST_F(E2ePairing, APromptThatComesLateWithinTheGraceGetsAnEscape)
{
    MorvikHost host(MORVIK_SHORTWAIT_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    // The prompt comes after the wait for it (fast pacing: 5 s; classic: the 3 s bound) and
    // before the debt's own bound (two send bounds) has passed.
    ASSERT_TRUE(Sim.SetMode(1, "slow 5500"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+4917012345", "Late prompt"));
    EXPECT_EQ(1, host->SendSms(0, 0, "+4917012345", "After it"));
    ASSERT_TRUE(host.WaitForLog("READ: > ", 30000, 1, true));
    EXPECT_TRUE(Sim.SetMode(1, "normal"));
    ASSERT_TRUE(WaitUntil([&] { return !Outcome(host, "+4917012345", "After it").empty(); }, 60000));
    const std::vector<std::string> log = host.Log();
    const auto prompt = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("READ: > ", 0) == 0;
    });
    ASSERT_NE(log.end(), prompt);
    ASSERT_NE(log.end(), prompt + 1);
    EXPECT_EQ("WRITE: <ESC>", prompt[1]) << ::testing::PrintToString(log);
}

// A modem left in the text entry of a piece that a close cut off, answering each command
// after 300 ms: its answer to the opening's ESC comes after the AT is written. Before: the AT
// took that answer as its own, each command of the opening read the one before's answer (the
// service centre misread) and a refused piece took the last one's OK.
TEST_F(E2ePairing, TheAnswerToTheOpeningsEscapeIsNoCommandsAnswer)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    // A few rounds: whether the modem is still in its entry depends on how far the cut-off
    // piece got.
    constexpr int Rounds = 3;
    for (int round = 1; round <= Rounds; ++round) {
        ASSERT_TRUE(Sim.SetMode(1, "stall cmgs"));
        const size_t announced = Commands(1).size();
        EXPECT_EQ(1, host->SendSms(0, 0, "+4917012345", "Left in its entry"));
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<std::string> commands = Commands(1);
            for (size_t i = announced; i < commands.size(); ++i) {
                if (commands[i].rfind("AT+CMGS=", 0) == 0) return true;
            }
            return false;
        }, 20000));
        EXPECT_EQ(1, host->CloseSms(0));
        ASSERT_TRUE(host.WaitForLog("ClosePort 0 ", 20000, round));
        ASSERT_TRUE(Sim.SetMode(1, "slow 300"));

        ASSERT_EQ(1, host->OpenSms(0));
        EXPECT_EQ(0, host.Count("Test AT Cmd Fail"));
        const std::vector<std::string> log = host.Log();
        EXPECT_EQ(round + 1, host.Count("Message Center = 4915551234567 ")) << ::testing::PrintToString(log);
        int closed = -1;
        for (int i = 0; i < round; ++i) closed = FindLine(log, "ClosePort 0 ", closed + 1);
        const int model = FindLine(log, "WRITE: AT+CGMM", closed);
        ASSERT_GE(model, 0);
        ASSERT_LT(model + 1, static_cast<int>(log.size()));
        EXPECT_EQ("READ: ModemSim | OK | ", log[model + 1]) << "round " << round;
    }
    ASSERT_TRUE(Sim.SetMode(1, "slow 300 cms 500"));
    EXPECT_EQ((std::vector<std::string>{"Fail"}), SendAll(host, {"Refused after it"}, 30000));
}

}  // namespace
