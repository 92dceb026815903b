// The refusals of SendSms that leave the error code as it was: each one writes its reason to
// the trace log, the only place where the host can learn it.
#include "SimFixture.h"

namespace {

// Opens port 0 on a simulated modem, feeds SendSms one bad argument at a time from a table and
// waits for the matching log line. The shutdown refusal comes last, since no send is accepted
// after it.
class E2eRefusalTrace : public SimFixture {};

TEST_F(E2eRefusalTrace, EachRefusalWithoutAnErrorCodeLogsItsReason)
{
    // Without this setting a long text goes out as separate pieces with no header, and the limit
    // of 255 parts would not apply.
    HostDir::Settings settings;
    settings.TextLines = {"Concatenate=1"};
    MorvikHost host(MORVIK_LIBRARY_FILE, settings);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    Sim.Clear();

    // A UCS-2 part with a concatenation header holds 67 characters, so 255 parts carry 17085; this
    // text has 17086 and needs a 256th.
    const std::string tooLong(255 * 67 + 1, 'a');
    const std::string phoneRule = "the phone is not a number (an optional + and 1 to 20 digits)";
    struct Case {
        int32_t port;
        const char* phone;
        const char* text;
        std::string line;
    };
    // Control characters are logged escaped, so CR LF cannot split the line; a null phone shows as
    // none, an empty one as "".
    const Case cases[] = {
        {0, "12a4", "Hello", "SendSms port:0 phone:\"12a4\": refused, " + phoneRule},
        {0, "+49\r\nAT", "Hello", "SendSms port:0 phone:\"+49\\x0D\\x0AAT\": refused, " + phoneRule},
        {1, "+123,456", "Hello", "SendSms port:1 phone:\"+123,456\": refused, " + phoneRule},
        {0, "", "Hello", "SendSms port:0 phone:\"\": refused, no phone number"},
        {0, nullptr, "Hello", "SendSms port:0 phone:none: refused, no phone number"},
        {0, "+123456789", "", "SendSms port:0 phone:\"+123456789\": refused, the text is empty"},
        {0, "+123456789", nullptr, "SendSms port:0 phone:\"+123456789\": refused, the text is empty"},
        {32, "+123456789", "Hello", "SendSms port:32 phone:\"+123456789\": refused, the port number is outside 0 to 31"},
        {0, "+123456789", tooLong.c_str(),
         "SendSms port:0 phone:\"+123456789\": refused, the text needs more than 255 parts of a concatenated message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(0, host->SendSms(c.port, 0, c.phone, c.text));
        EXPECT_TRUE(host.WaitForLog(c.line, 5000));
    }
    EXPECT_EQ(0, host->GetSmsError());

    // The next send has valid arguments, which leaves the shutdown as its only reason for refusal.
    ASSERT_EQ(1, host->FreeSmsRes());
    EXPECT_EQ(0, host->SendSms(0, 0, "+123456789", "Hello"));
    EXPECT_TRUE(host.WaitForLog("SendSms port:0 phone:\"+123456789\": refused, the library is shut down (FreeSmsRes)",
                                5000));
    // Modem 1 serves port 0.
    EXPECT_TRUE(Messages(1).empty());
}

}  // namespace
