// GetSmsPortState against the simulator: the modem's registration, signal and operator as
// the simulator reports them, the name cut to the host's buffer, the refusals, a mute
// modem, a question while a message's pieces go out, an indication inside the answer, and
// callers that a close or FreeSmsRes lets go.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EngineMode.h"
#include "HostPlatform.h"
#include "SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The simulator's default operator.
const char* const DefaultOperator = "Morvik Mobile";

// The -1 defaults differ from the values the tests set, so a number still at -1 shows that the
// call did not write it.
struct State {
    int32_t Result = -1;
    int32_t Registered = -1;
    int32_t Signal = -1;
    std::string Network;
};

// Makes one GetSmsPortState call with all three outputs. A size of 0 or less goes through
// unchanged, with a null buffer, and Network then stays empty.
State Ask(MorvikHost& host, int32_t port, int32_t size = 64)
{
    State state;
    // The filling makes untouched bytes visible: a refused call with size 64 gives a Network of 64
    // times 'x', which no comparison can take for an empty operator name.
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1), 'x');
    state.Result = host->GetSmsPortState(port, &state.Registered, &state.Signal, size > 0 ? buffer.data() : nullptr,
                                         size);
    // A refusal writes nothing: the filling has no NUL then.
    if (size > 0) state.Network.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return state;
}

// Waits for the message's outcome; false when none came.
bool OutcomeOf(MorvikHost& host, int32_t& outcome, int32_t& sent, int timeoutMs)
{
    // Only a result of 1 ends the wait. The references go straight to the library, so outcome and
    // sent mean something only after a true return.
    return WaitUntil([&] { return host->GetSmsOutcome(nullptr, nullptr, &outcome, &sent, nullptr, nullptr) == 1; },
                     timeoutMs);
}

// Compares the whole text, so other forms of the same commands, such as one that sets a value, do
// not count as a state question.
bool IsStateCommand(const SimRecord& record)
{
    return record.type == "command" &&
           (record.text == "AT+CREG?" || record.text == "AT+CSQ" || record.text == "AT+COPS?");
}

class E2ePortState : public SimFixture {
protected:
    // Sets both modems explicitly, so no test depends on values another one gave the simulator.
    // The simulator counts COM ports from 1 and the library counts ports from 0: port 0 is COM1,
    // port 1 is COM2.
    void SetUp() override
    {
        SimFixture::SetUp();
        for (int com = 1; com <= 2; ++com) {
            ASSERT_TRUE(Sim.SetNetwork(com, 1, 20, DefaultOperator));
            ASSERT_TRUE(Sim.SetUnsolicited(com, "idle"));
        }
        // Comes last, so the records begin with what the test itself causes.
        Sim.Clear();
    }
};

TEST_F(E2ePortState, GivesTheValuesTheModemReports)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    // "T\xC3\xA9l\xC3\xA9" is UTF-8 for Tele with two acute e.
    const std::string accented = "T\xC3\xA9l\xC3\xA9 Nord";
    // The host gets the name in its own code page: each accented e is two bytes in UTF-8 and the
    // single byte \xE9 otherwise.
    const std::string accentedForHost = HostPlatform::AnsiCodePageIsUtf8() ? accented : "T\xE9l\xE9 Nord";
    struct Case {
        int Registered;
        int Signal;
        std::string Name;
        std::string Expected;
    };
    const Case cases[] = {
        {1, 20, DefaultOperator, DefaultOperator},  // home
        {5, 31, accented, accentedForHost},         // roaming
        {3, 99, "", ""},                            // denied, no signal, no operator
        {2, 0, "Searching Net", "Searching Net"},   // searching
        {0, 7, "", ""},                             // not registered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name + " stat " + std::to_string(c.Registered));
        ASSERT_TRUE(Sim.SetNetwork(1, c.Registered, c.Signal, c.Name));
        // Cleared for each case, so the command list compared below belongs to this one question.
        Sim.Clear();
        const State state = Ask(host, 0);
        EXPECT_EQ(1, state.Result);
        EXPECT_EQ(c.Registered, state.Registered);
        EXPECT_EQ(c.Signal, state.Signal);
        EXPECT_EQ(c.Expected, state.Network);
        // Compares the full list: three commands, in this order, for every call. An answer kept
        // from the case before would leave the list empty and fail here.
        EXPECT_EQ((std::vector<std::string>{"AT+CREG?", "AT+CSQ", "AT+COPS?"}), Commands(1));
    }
    // Every output may be left out.
    EXPECT_EQ(1, host->GetSmsPortState(0, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(1, host->FreeSmsRes());
}

TEST_F(E2ePortState, CutsTheNameAtACharacterBoundaryToFitTheBuffer)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    const bool utf8 = HostPlatform::AnsiCodePageIsUtf8();
    // "\xC3\x85" is UTF-8 for A with a ring: two bytes on a UTF-8 host, one (\xC5) elsewhere.
    ASSERT_TRUE(Sim.SetNetwork(1, 1, 15, "\xC3\x85lesund Telekom Norge Mobil"));
    struct Case {
        int32_t Size;
        std::string Expected;
    };
    // Size counts the closing NUL. With size 2 one byte is left, too little for the two-byte
    // letter, so a UTF-8 host gets an empty name rather than half a character. With size 8 seven
    // bytes are left: two for the letter and five for "lesun", or one and six for "lesund"
    // elsewhere.
    const Case cases[] = {
        {1, ""},
        {2, utf8 ? "" : "\xC5"},
        {3, utf8 ? "\xC3\x85" : "\xC5l"},
        {8, utf8 ? "\xC3\x85lesun" : "\xC5lesund"},
        {64, utf8 ? "\xC3\x85lesund Telekom Norge Mobil" : "\xC5lesund Telekom Norge Mobil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.Size));
        const State state = Ask(host, 0, c.Size);
        // A cut name is still a success, and nothing in the result tells the host that it was
        // shortened.
        EXPECT_EQ(1, state.Result);
        EXPECT_EQ(c.Expected, state.Network);
        EXPECT_EQ(15, state.Signal);
    }
    EXPECT_EQ(1, host->FreeSmsRes());
}

TEST_F(E2ePortState, RefusesBadArgumentsAndPortsNotOpenWithoutAskingAModem)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    // Before anything started no port is open.
    EXPECT_EQ(0, Ask(host, 0).Result);
    // A port that is not open gives 0 without an error code, unlike the port numbers out of range
    // below, which set 3.
    EXPECT_EQ(0, host->GetSmsError());
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->SendSms(0, 1, "+123", "Hello"));
    int32_t outcome = 0, sent = 0;
    // Waiting for the outcome puts the whole send exchange into the records before they are
    // searched.
    ASSERT_TRUE(OutcomeOf(host, outcome, sent, 30000));
    EXPECT_EQ(MORVIK_OUTCOME_SENT, outcome);
    // Nobody asked yet: the opening and the piece sent nothing of the state's commands.
    for (const SimRecord& record : Records()) EXPECT_FALSE(IsStateCommand(record)) << record.text;

    for (const int32_t port : {-1, 32}) {
        EXPECT_EQ(0, Ask(host, port).Result) << port;
        EXPECT_EQ(3, host->GetSmsError());
    }
    EXPECT_EQ(0, Ask(host, 1).Result) << "COM2 is not open";
    int32_t registered = -1;
    EXPECT_EQ(0, host->GetSmsPortState(0, &registered, nullptr, nullptr, 5)) << "a null buffer with a size";
    // Holds no valid size: the call must refuse on the -1 alone, although the pointer is good.
    char buffer[4];
    EXPECT_EQ(0, host->GetSmsPortState(0, &registered, nullptr, buffer, -1)) << "a negative size";
    // Both refusals were handed a valid pointer for the registration, and neither wrote to it.
    EXPECT_EQ(-1, registered);
    // The question to port 1 was refused inside the library, so nothing reached COM2.
    EXPECT_TRUE(Commands(2).empty());
    for (const SimRecord& record : Records()) EXPECT_FALSE(IsStateCommand(record)) << record.text;

    // A port closed is no longer asked.
    EXPECT_EQ(1, Ask(host, 0).Result);
    ASSERT_EQ(1, host->CloseSms(0));
    // The log line marks the port as closed. Asking before it could meet a port that is still
    // closing.
    ASSERT_TRUE(host.WaitForLog("ClosePort 0 ", 10000));
    EXPECT_EQ(0, Ask(host, 0).Result);
    EXPECT_EQ(1, host->FreeSmsRes());
    EXPECT_EQ(0, Ask(host, 0).Result);
}

TEST_F(E2ePortState, AMuteModemGivesNothingWithinTheBoundAndThePortSendsAfter)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    // Silenced only after OpenSms, which needs the modem's answers.
    ASSERT_TRUE(Sim.SetMode(1, "silent"));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(0, Ask(host, 0).Result);
    const long long mutedMs = MsSince(start);
    std::printf("a mute modem's state: 0 after %lld ms\n", mutedMs);
    // A bound on the whole call, not on one command: the caller must be back within 12 s even
    // though no answer comes.
    EXPECT_LT(mutedMs, 12000);

    ASSERT_TRUE(Sim.SetMode(1, "normal"));
    // The unanswered question must not leave the port stuck or spoil the next exchange, so a send
    // and then a second question both have to succeed.
    ASSERT_EQ(1, host->SendSms(0, 2, "+123", "After the silence"));
    int32_t outcome = 0, sent = 0;
    ASSERT_TRUE(OutcomeOf(host, outcome, sent, 60000));
    EXPECT_EQ(MORVIK_OUTCOME_SENT, outcome);
    ASSERT_TRUE(WaitForMessages(1, 1, 5000));
    EXPECT_EQ("After the silence", Messages(1).back().text);
    const State state = Ask(host, 0);
    EXPECT_EQ(1, state.Result);
    EXPECT_EQ(1, state.Registered);
    EXPECT_EQ(DefaultOperator, state.Network);
    EXPECT_EQ(1, host->FreeSmsRes());
}

TEST_F(E2ePortState, AnswersBetweenThePiecesOfAMessage)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_TRUE(Sim.SetMode(1, "submit 700"));
    // Differs from the values of SetUp, so the answer must come from a question asked after this
    // change.
    ASSERT_TRUE(Sim.SetNetwork(1, 5, 11, "Roam Net"));
    Sim.Clear();
    // Four pieces of 70 bytes.
    ASSERT_EQ(1, host->SendSms(0, 3, "+123", AsciiText(280).c_str()));
    // With the first of four pieces recorded, three are still to go, so the question falls in the
    // middle of the message.
    ASSERT_TRUE(WaitForMessages(1, 1, 30000));
    const State state = Ask(host, 0);
    EXPECT_EQ(1, state.Result);
    EXPECT_EQ(5, state.Registered);
    EXPECT_EQ(11, state.Signal);
    EXPECT_EQ("Roam Net", state.Network);
    int32_t outcome = 0, sent = 0;
    ASSERT_TRUE(OutcomeOf(host, outcome, sent, 60000));
    EXPECT_EQ(MORVIK_OUTCOME_SENT, outcome);
    EXPECT_EQ(4, sent);
    // The questions went between two pieces, each piece whole.
    std::vector<std::string> order;
    // Reduces the records to one sequence of pieces and questions on COM1, for instance sms,
    // AT+CREG?, AT+CSQ, AT+COPS?, sms, sms, sms. Other commands are left out.
    for (const SimRecord& record : Records()) {
        if (record.com != 1) continue;
        if (record.type == "sms") order.push_back(record.ok ? "sms" : "bad sms");
        if (IsStateCommand(record)) order.push_back(record.text);
    }
    // Four pieces and three questions. A repeated piece or question would raise the number.
    ASSERT_EQ(7u, order.size());
    // A piece at both ends means that the questions came neither before the message nor after it.
    EXPECT_EQ("sms", order.front());
    EXPECT_EQ("sms", order.back());
    const auto creg = std::find(order.begin(), order.end(), "AT+CREG?");
    ASSERT_NE(order.end(), creg);
    // The three questions stand next to each other: no piece is sent among them.
    EXPECT_EQ("AT+CSQ", *(creg + 1));
    EXPECT_EQ("AT+COPS?", *(creg + 2));
    for (const std::string& entry : order) EXPECT_NE("bad sms", entry);
    EXPECT_EQ(1, host->FreeSmsRes());
}

TEST_F(E2ePortState, SeveralCallersAtOnceEachGetTheAnswer)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    ASSERT_EQ(1, host->OpenSms(1));
    // The two ports get different names and registrations, so an answer handed to the wrong caller
    // shows up in wrong.
    ASSERT_TRUE(Sim.SetNetwork(2, 5, 3, "Second"));
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined below.
        callers.emplace_back([&, t] {
            const int32_t port = t % 2;
            for (int i = 0; i < 4; ++i) {
                const State state = Ask(host, port);
                const bool right = port == 0 ? state.Registered == 1 && state.Network == DefaultOperator
                                             : state.Registered == 5 && state.Signal == 3 && state.Network == "Second";
                if (state.Result == 1) ++answered;
                // Counts only successful calls with wrong values; a failed call shows as a total
                // below 24 instead.
                if (state.Result == 1 && !right) ++wrong;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    // Six callers with four questions each, 12 for each port.
    EXPECT_EQ(24, answered.load());
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(1, host->FreeSmsRes());
}

// With receiving on, an indication that the modem puts inside the +CREG answer (between its
// information line and its OK) goes to the receiving side, and the answer stays whole.
TEST_F(E2ePortState, AnIndicationWithinTheAnswerGoesToTheReceivingSide)
{
    ASSERT_TRUE(Sim.EmptyStorage(1));
    ASSERT_TRUE(Sim.AcceptCnmi(1, "all"));
    HostDir::Settings settings;
    settings.ReceiveLines = {"Enabled=1"};
    MorvikHost host(MORVIK_LIBRARY_FILE, settings);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    // Set after the opening, so the indication is held for the state's answer and not for one of
    // the opening's.
    ASSERT_TRUE(Sim.SetUnsolicited(1, "info"));
    ASSERT_TRUE(Sim.SetNetwork(1, 5, 12, "Inside Net"));
    Sim.Clear();
    SimDelivery message;
    message.from = "+4915123456789";
    message.text = "Between the lines";
    // Delivered before the question, so the indication is already pending when the +CREG answer
    // starts.
    ASSERT_EQ(1, Sim.Deliver(1, message));

    const State state = Ask(host, 0);
    EXPECT_EQ(1, state.Result);
    EXPECT_EQ(5, state.Registered);
    EXPECT_EQ(12, state.Signal);
    EXPECT_EQ("Inside Net", state.Network);
    char text[64] = "";
    ASSERT_TRUE(WaitUntil([&] { return host->GetSmsReceived(nullptr, nullptr, 0, text, sizeof text, nullptr, 0) == 1; },
                          30000));
    EXPECT_STREQ("Between the lines", text);
    // The library learnt of the message from the indication inside the state's answer.
    const std::vector<std::string> commands = Commands(1);
    const auto asked = std::find(commands.begin(), commands.end(), "AT+CREG?");
    // rfind with position 0 tests for a prefix, as the slot number after "=" does not matter here.
    const auto read = std::find_if(commands.begin(), commands.end(),
                                   [](const std::string& c) { return c.rfind("AT+CMGR=", 0) == 0; });
    ASSERT_NE(commands.end(), asked);
    ASSERT_NE(commands.end(), read);
    // Reading the message after AT+CREG? fits an indication that arrived within that answer; a
    // read before it would mean the library had learnt of the message some other way.
    EXPECT_LT(asked - commands.begin(), read - commands.begin());
    EXPECT_EQ(1, host->FreeSmsRes());
}

// A caller waiting for a mute modem: the port's close, or FreeSmsRes, lets it go at once.
TEST_F(E2ePortState, ACloseOrFreeSmsResEndsAWaitingCaller)
{
    // One load for both: under Wine a process cannot load the library again after a port was
    // used.
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    // Counts the questions over both rounds. The one host keeps one log, so the second round has
    // to wait for the second WRITE line and not be content with the first.
    int asked = 0;
    for (const bool free : {false, true}) {
        SCOPED_TRACE(free ? "FreeSmsRes" : "CloseSms");
        // Run again for each round, because the round before leaves the modem silent and OpenSms
        // needs its answers.
        SimFixture::SetUp();
        ASSERT_EQ(1, host->OpenSms(0));
        ASSERT_TRUE(Sim.SetMode(1, "silent"));
        std::atomic<int32_t> result{-1};
        std::atomic<long long> endedMs{0};
        const Clock::time_point start = Clock::now();
        std::thread caller([&] {
            result.store(Ask(host, 0).Result);
            endedMs.store(MsSince(start));
        });
        ASSERT_TRUE(host.WaitForLog("WRITE: AT+CREG?", 10000, ++asked, true));
        // The command is written by now; the pause lets the caller settle into its wait for the
        // answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Taken from the same start as endedMs, so their difference is the time from the stop to
        // the caller's return.
        const long long stopMs = MsSince(start);
        if (free)
            EXPECT_EQ(1, host->FreeSmsRes());
        else
            EXPECT_EQ(1, host->CloseSms(0));
        // After the join both values are final.
        caller.join();
        EXPECT_EQ(0, result.load());
        std::printf("%s: the caller let go %lld ms after it\n", free ? "FreeSmsRes" : "CloseSms",
                    endedMs.load() - stopMs);
        // Far below the 12000 ms allowed for a mute modem, so a caller that merely sat out a long
        // timeout would fail.
        EXPECT_LT(endedMs.load() - stopMs, 2000);
    }
}

}  // namespace
