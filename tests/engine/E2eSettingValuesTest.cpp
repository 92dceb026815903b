// Values of the [Engine] and [Text] keys that are not numbers those keys know, through the
// library and a simulated modem: each key keeps its default, and the trace log names the key
// and the value, so that a mistyped setting is seen instead of silently meaning 0.
#include "SimFixture.h"

namespace {

class E2eSettingValues : public SimFixture {};

TEST_F(E2eSettingValues, ValuesThatAreNotNumbersOfTheKeyKeepTheDefaultAndAreLogged)
{
    HostDir::Settings settings;
    settings.EngineLines = {"Pacing=classic", "WorkerPerPort=yes"};
    settings.TextLines = {"Concatenate=4294967296", "Alphabet=on", "CodePage=utf-8"};
    MorvikHost host(MORVIK_LIBRARY_FILE, settings);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));

    // The classic pacing writes the PDU without waiting for a prompt: a modem that gives
    // none sends it (fast pacing would end it unanswered). The text goes as the classic
    // UCS-2 pieces of 70 bytes without a header.
    ASSERT_TRUE(Sim.Command("answers 1 noprompt"));
    Sim.Clear();
    const std::string text = AsciiText(75);
    EXPECT_EQ(1, host->SendSms(0, 1, "+123456789", text.c_str()));
    ASSERT_TRUE(WaitForMessages(1, 2, 30000));
    const std::vector<SimRecord> messages = Messages(1);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("false", messages[0].Field("prompt")) << messages[0].raw;
    const std::string pieces[] = {text.substr(0, 70), text.substr(70)};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pieces[i], messages[i].text) << i;
        EXPECT_EQ(8, messages[i].dcs) << messages[i].raw;
        EXPECT_EQ("", messages[i].Field("part")) << messages[i].raw;
        EXPECT_EQ("OK", messages[i].answer) << messages[i].raw;
    }
    ASSERT_TRUE(host.WaitForLog("Send Msg +123456789 [" + pieces[1] + "] Success", 10000));

    const std::vector<std::string> log = host.Log();
    const std::string tail = ": not a value of this key (0 to ";
    for (const std::string& line :
         {"Settings [Engine] Pacing=classic" + tail + "1); the default 1 applies",
          "Settings [Engine] WorkerPerPort=yes" + tail + "1); the default 0 applies",
          "Settings [Text] CodePage=utf-8" + tail + "4294967295); the default 0 applies",
          "Settings [Text] Concatenate=4294967296" + tail + "4294967295); the default 0 applies",
          "Settings [Text] Alphabet=on" + tail + "1); the default 0 applies"}) {
        EXPECT_NE(-1, FindLine(log, line)) << line;
    }
}

}  // namespace
