/* A C host linked against the library at build time (the import library on Windows): the
 * public header compiles as C, and the linked names and calling convention are right.
 * Touches no serial port: after FreeSmsRes first, no function can start the engine. */
#include <stdio.h>

#include "Morvik.h"

static int failures = 0;

static void Expect(int expected, int actual, const char* what)
{
    if (expected != actual) {
        printf("FAIL %s: expected %d, got %d\n", what, expected, actual);
        ++failures;
    }
}

int main(void)
{
    Expect(0, GetSmsError(), "GetSmsError after load");
    Expect(-2, GetSmsStatus(40), "GetSmsStatus(40)");
    Expect(0, OpenSms(32), "OpenSms(32)");
    Expect(3, GetSmsError(), "code after OpenSms(32)");
    Expect(1, SetSmsReadProc(NULL, NULL), "SetSmsReadProc");
    Expect(0, CloseSms(-1), "CloseSms(-1)");
    Expect(0, SendSms(0, 0, "1,2", "Hi"), "SendSms with a comma");
    Expect(1, FreeSmsRes(), "FreeSmsRes");
    Expect(0, OpenSms(0), "OpenSms(0) after FreeSmsRes");
    Expect(1, GetSmsError(), "code after OpenSms(0)");
    Expect(0, SetSmsDevType(0, 1), "SetSmsDevType");
    Expect(0, ClearSmsSendBuf(0), "ClearSmsSendBuf");
    Expect(0, ClearSmsRecvBuf(0), "ClearSmsRecvBuf");
    Expect(0, CancelSmsSend(0), "CancelSmsSend");
    Expect(0, SetSmsNationalMode(0), "SetSmsNationalMode");
    Expect(1, FreeSmsRes(), "FreeSmsRes again");
    {
        int32_t port = 99, tag = 99;
        Expect(0, GetSmsOutcome(&port, &tag, NULL, NULL, NULL, NULL), "GetSmsOutcome with none waiting");
        Expect(99, port, "GetSmsOutcome leaves the port when none is waiting");
    }
    Expect(0, GetSmsPending(-1), "GetSmsPending(-1)");
    Expect(-1, GetSmsPending(32), "GetSmsPending(32)");
    Expect(0, GetSmsLostOutcomes(), "GetSmsLostOutcomes");
    {
        int32_t port = 99;
        char text[8] = "x";
        Expect(0, GetSmsReceived(&port, NULL, 0, text, sizeof text, NULL, 0), "GetSmsReceived with none waiting");
        Expect(99, port, "GetSmsReceived leaves the port when none is waiting");
        Expect(0, GetSmsReport(NULL, NULL, NULL, NULL, NULL, NULL, 0), "GetSmsReport with none waiting");
        Expect(0, GetSmsPortState(0, NULL, NULL, NULL, 0), "GetSmsPortState after FreeSmsRes");
    }
    if (failures == 0) printf("all eighteen functions linked and answered\n");
    return failures == 0 ? 0 : 1;
}
