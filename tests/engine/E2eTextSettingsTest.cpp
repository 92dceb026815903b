// The [Text] settings through the library and a simulated modem: concatenated parts that a
// phone joins into one message, the GSM 7-bit alphabet, both together, and the refusal of
// a text too long for one concatenated message. Without the settings the suites of the
// other files show the classic pieces.
#include <cstdio>
#include <cstdlib>
#include <set>

#include "HostPlatform.h"
#include "SimFixture.h"
#include "encoding/AnsiCodePage.h"

namespace {

class E2eTextSettings : public SimFixture {
protected:
    static HostDir::Settings WithText(std::vector<std::string> lines)
    {
        HostDir::Settings settings;
        settings.TextLines = std::move(lines);
        return settings;
    }

    // Every message went out as announced, was answered OK and logged as a success, in order.
    void ExpectSentInOrder(const MorvikHost& host, const std::vector<SimRecord>& messages, const std::string& phone)
    {
        std::vector<std::string> lines;
        std::vector<std::string> commands;
        for (const SimRecord& sms : messages) {
            EXPECT_TRUE(sms.ok && sms.length_ok) << sms.raw;
            EXPECT_EQ("OK", sms.answer) << sms.raw;
            char command[32];
            std::snprintf(command, sizeof command, "AT+CMGS=%03d", sms.length);
            commands.push_back(command);
            lines.push_back("Send Msg " + phone + " [" + sms.text + "] Success");
        }
        EXPECT_EQ(commands, Commands(1));
        ASSERT_TRUE(host.WaitForLog(lines.back(), 10000));
        EXPECT_EQ("", MissingInOrder(host.Log(), lines));
    }
};

const std::string English =
    "Long messages used to arrive as separate texts, cut in the middle of a word. "
    "Now the parts carry a header, so the phone joins them into one message, and "
    "plain text goes in the 7-bit alphabet: 160 characters fit one SMS and each "
    "part of a longer message holds 153. This text has 300 characters in all.";

TEST_F(E2eTextSettings, BothSettingsSendALongTextAsTheSevenBitPartsOfOneMessage)
{
    ASSERT_EQ(300u, English.size());
    MorvikHost host(MORVIK_LIBRARY_FILE, WithText({"Concatenate=1", "Alphabet=1"}));
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));

    Sim.Clear();
    EXPECT_EQ(1, host->SendSms(0, 7, "+123456789", English.c_str()));
    ASSERT_TRUE(WaitForMessages(1, 2, 30000));
    std::vector<SimRecord> messages = Messages(1);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(English.substr(0, 153), messages[0].text);
    EXPECT_EQ(English.substr(153), messages[1].text);
    const std::string reference = messages[0].Field("part_ref");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0, messages[i].dcs) << messages[i].raw;
        EXPECT_EQ(std::to_string(i + 1) + "/2", messages[i].Field("part")) << messages[i].raw;
        EXPECT_EQ(reference, messages[i].Field("part_ref")) << messages[i].raw;
        EXPECT_EQ("+123456789", messages[i].number);
    }
    EXPECT_EQ("1/2", messages[0].Field("part"));
    ExpectSentInOrder(host, messages, "+123456789");

    // The next message of the port takes the next reference; an escaped character that
    // would end a part goes whole into the next one.
    Sim.Clear();
    const std::string text = std::string(152, 'x') + "[bracket] and {brace}";
    EXPECT_EQ(1, host->SendSms(0, 8, "+123456789", text.c_str()));
    ASSERT_TRUE(WaitForMessages(1, 2, 30000));
    messages = Messages(1);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(std::string(152, 'x'), messages[0].text);
    EXPECT_EQ("[bracket] and {brace}", messages[1].text);
    EXPECT_EQ(std::to_string((std::stoi(reference) + 1) % 256), messages[1].Field("part_ref"));
    EXPECT_EQ(messages[0].Field("part_ref"), messages[1].Field("part_ref"));
    ExpectSentInOrder(host, messages, "+123456789");

    EXPECT_EQ(0, host->GetSmsError());
}

TEST_F(E2eTextSettings, ConcatenateAloneSendsUcs2PartsOfSixtySevenCharacters)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, WithText({"concatenate=1"}));
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));

    // 70 characters would fit one SMS; 71 go as parts of 67 characters.
    Sim.Clear();
    const std::string text = AsciiText(71);
    EXPECT_EQ(1, host->SendSms(0, 0, "+123456789", text.c_str()));
    ASSERT_TRUE(WaitForMessages(1, 2, 30000));
    const std::vector<SimRecord> messages = Messages(1);
    ASSERT_EQ(2u, messages.size());
    const std::string parts[] = {text.substr(0, 67), text.substr(67)};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(parts[i], messages[i].text) << i;
        EXPECT_EQ(8, messages[i].dcs) << i;
        EXPECT_EQ(std::to_string(i + 1) + "/2", messages[i].Field("part")) << messages[i].raw;
    }
    ExpectSentInOrder(host, messages, "+123456789");
}

// Alphabet=1 without concatenation: 7-bit pieces of 160 septets, each a message of its own;
// a text outside the alphabet goes as UCS-2. The settings are read for every message.
TEST_F(E2eTextSettings, AlphabetAloneSendsSeparateSevenBitPieces)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, WithText({"Alphabet=1"}));
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));

    Sim.Clear();
    const std::string text = AsciiText(200);
    EXPECT_EQ(1, host->SendSms(0, 0, "+123456789", text.c_str()));
    ASSERT_TRUE(WaitForMessages(1, 2, 30000));
    std::vector<SimRecord> messages = Messages(1);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(text.substr(0, 160), messages[0].text);
    EXPECT_EQ(text.substr(160), messages[1].text);
    for (const SimRecord& sms : messages) {
        EXPECT_EQ(0, sms.dcs) << sms.raw;
        EXPECT_EQ("", sms.Field("udh")) << sms.raw;
    }
    ExpectSentInOrder(host, messages, "+123456789");

    Sim.Clear();
    EXPECT_EQ(1, host->SendSms(0, 0, "+123456789", "`quoted`"));
    ASSERT_TRUE(WaitForMessages(1, 1, 20000));
    EXPECT_EQ(8, Messages(1).at(0).dcs) << "outside the 7-bit alphabet";
    EXPECT_EQ("`quoted`", Messages(1).at(0).text);

    HostDir::Settings classic;
    host.Dir().WriteSettings(classic);
    Sim.Clear();
    EXPECT_EQ(1, host->SendSms(0, 0, "+123456789", "Hi"));
    ASSERT_TRUE(WaitForMessages(1, 1, 20000));
    EXPECT_EQ("001100099121436587F90008010400480069", Messages(1).at(0).pdu) << "the settings file changed";
}

// The host's bytes are read in its code page before the choice of alphabet: a character of
// the 7-bit alphabet outside ASCII goes 7-bit, any other as UCS-2, and a part never holds
// half a character. Run once more with the double-byte code page 932 under Wine.
TEST_F(E2eTextSettings, CodePageCharactersChooseTheAlphabet)
{
    struct CodePageTexts {
        uint32_t CodePage;
        const char* SevenBit;  // in the code page, and as the simulator shows it in UTF-8
        const char* SevenBitUtf8;
        const char* Foreign;
        const char* ForeignUtf8;
    };
    const CodePageTexts table[] = {
        {65001, "\xC3\xA9", "\xC3\xA9", "\xD0\x96", "\xD0\x96"},  // e acute, cyrillic zhe
        {1252, "\xE9", "\xC3\xA9", "\xE7", "\xC3\xA7"},            // e acute, c cedilla
        {932, "\x83\xA2", "\xCE\x94", "\x82\xA0", "\xE3\x81\x82"},  // greek delta, hiragana a
    };
    const uint32_t codePage = AnsiCodePage::Identifier();
    const char* expected = std::getenv("MORVIK_EXPECT_ACP");
    if (expected != nullptr && std::strtoul(expected, nullptr, 10) != codePage) {
        GTEST_SKIP() << "ANSI code page is " << codePage << ", not " << expected << " (is the locale installed?)";
    }
    const CodePageTexts* texts = nullptr;
    for (const CodePageTexts& row : table) {
        if (row.CodePage == codePage) texts = &row;
    }
    if (texts == nullptr) GTEST_SKIP() << "no texts for the ANSI code page " << codePage;

    MorvikHost host(MORVIK_LIBRARY_FILE, WithText({"Concatenate=1", "Alphabet=1"}));
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    const auto repeat = [](const char* text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };

    Sim.Clear();
    ASSERT_EQ(1, host->SendSms(0, 0, "+123456789", repeat(texts->SevenBit, 161).c_str()));
    ASSERT_EQ(1, host->SendSms(0, 0, "+123456789", repeat(texts->Foreign, 71).c_str()));
    ASSERT_TRUE(WaitForMessages(1, 4, 40000));
    const std::vector<SimRecord> messages = Messages(1);
    ASSERT_EQ(4u, messages.size());
    const struct {
        std::string Text;
        int Dcs;
        const char* Part;
    } want[] = {
        {repeat(texts->SevenBitUtf8, 153), 0, "1/2"},
        {repeat(texts->SevenBitUtf8, 8), 0, "2/2"},
        {repeat(texts->ForeignUtf8, 67), 8, "1/2"},
        {repeat(texts->ForeignUtf8, 4), 8, "2/2"},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(want[i].Text, messages[i].text) << i;
        EXPECT_EQ(want[i].Dcs, messages[i].dcs) << messages[i].raw;
        EXPECT_EQ(want[i].Part, messages[i].Field("part")) << messages[i].raw;
        EXPECT_TRUE(messages[i].ok) << messages[i].raw;
    }
    ASSERT_TRUE(host.WaitForLog("Send Msg +123456789 [" + repeat(texts->Foreign, 4) + "] Success", 10000));
    EXPECT_EQ("", MissingInOrder(host.Log(), {
                                                 "Send Msg +123456789 [" + repeat(texts->SevenBit, 153) + "] Success",
                                                 "Send Msg +123456789 [" + repeat(texts->SevenBit, 8) + "] Success",
                                                 "Send Msg +123456789 [" + repeat(texts->Foreign, 67) + "] Success",
                                             }));
}

// More than 255 parts cannot be joined: SendSms refuses before it opens the port.
TEST_F(E2eTextSettings, ATextBeyond255PartsIsRefused)
{
    MorvikHost host(MORVIK_LIBRARY_FILE, WithText({"Concatenate=1", "Alphabet=1"}));
    ASSERT_TRUE(host.Loaded()) << host.LoadError();

    const std::string tooLong(255 * 153 + 1, 'a');
    EXPECT_EQ(0, host->SendSms(0, 0, "+123456789", tooLong.c_str()));
    EXPECT_EQ(0, host.Count("InitPort COM1 ", true)) << "the port was not opened";
    EXPECT_EQ(0, host->GetSmsError());

    const std::string longest(255 * 153, 'a');
    ASSERT_EQ(1, host->SendSms(0, 0, "+123456789", longest.c_str()));
    ASSERT_TRUE(WaitForMessages(1, 1, 20000));
    EXPECT_EQ("1/255", Messages(1).at(0).Field("part"));
    EXPECT_EQ(1, host->ClearSmsSendBuf(0));
}

// Each load starts each port's reference anew at random: two loads that send to one number
// seldom share one (from 0 at every load, a phone would join the parts of two messages).
// Where a process cannot load the library again after a port was used (Wine), one load
// shows the counting only.
TEST_F(E2eTextSettings, EachLoadStartsTheReferenceAtRandom)
{
    HostDir::Settings settings = WithText({"Concatenate=1", "Alphabet=1"});
    settings.EngineLines = {"Pacing=0"};
    const std::string text(161, 'r');
    const int loads = HostPlatform::ReloadsAfterAPortWasUsed() ? 4 : 1;
    std::set<std::string> firsts;
    for (int load = 0; load < loads; ++load) {
        SCOPED_TRACE(load);
        MorvikHost host(MORVIK_LIBRARY_FILE, settings);
        ASSERT_TRUE(host.Loaded()) << host.LoadError();
        ASSERT_EQ(1, host->OpenSms(0));
        Sim.Clear();
        ASSERT_EQ(1, host->SendSms(0, 0, "+123456789", text.c_str()));
        ASSERT_EQ(1, host->SendSms(0, 1, "+123456789", text.c_str()));
        ASSERT_TRUE(WaitForMessages(1, 4, 20000));
        const std::vector<SimRecord> messages = Messages(1);
        ASSERT_EQ(4u, messages.size());
        const int first = std::stoi(messages[0].Field("part_ref"));
        EXPECT_EQ(messages[0].Field("part_ref"), messages[1].Field("part_ref"));
        EXPECT_EQ(std::to_string((first + 1) % 256), messages[2].Field("part_ref"));
        firsts.insert(messages[0].Field("part_ref"));
        EXPECT_EQ(1, host->FreeSmsRes());
    }
    // Four loads with one start: about one chance in 17 million.
    if (loads > 1) {
        EXPECT_GT(firsts.size(), 1u) << "every load started at " << *firsts.begin();
    }
}

}  // namespace
