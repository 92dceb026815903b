/* A C host of the Morvik library: sends one SMS and waits for its outcome.
 *   send PORT PHONE TEXT [SECONDS]
 * Port n is COMn+1 (on Linux the device that Morvik.ini beside the library names for it).
 * Sending is asynchronous: SendSms only queues, and the host polls GetSmsOutcome until the
 * message has ended (the library bounds the wait for each piece at 60 s). After SECONDS
 * (default 120) it gives up: FreeSmsRes ends the message, whose outcome then says so. */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <stdio.h>
#include <stdlib.h>

#include "Morvik.h"

#ifdef _WIN32
#include <windows.h>
static void WaitMs(int ms) { Sleep((DWORD)ms); }
#else
#include <time.h>
static void WaitMs(int ms)
{
    struct timespec pause;
    pause.tv_sec = ms / 1000;
    pause.tv_nsec = (long)(ms % 1000) * 1000000L;
    nanosleep(&pause, NULL);
}
#endif

static const char* OutcomeName(int32_t outcome)
{
    switch (outcome) {
    case MORVIK_OUTCOME_SENT: return "sent";
    case MORVIK_OUTCOME_REFUSED: return "refused by the modem";
    case MORVIK_OUTCOME_NO_ANSWER: return "no answer from the modem";
    case MORVIK_OUTCOME_DEVICE_GONE: return "the device went away";
    case MORVIK_OUTCOME_NOT_ENCODABLE: return "not encodable";
    case MORVIK_OUTCOME_DROPPED: return "dropped unsent";
    case MORVIK_OUTCOME_CUT_OFF: return "cut off before the modem answered (it may have sent it)";
    default: return "unknown";
    }
}

int main(int argc, char** argv)
{
    int32_t port, tag = 1, outcome, sent, pieces, cause;
    int seconds, waited = 0;
    if (argc < 4) {
        fprintf(stderr, "usage: %s PORT PHONE TEXT [SECONDS]\n", argv[0]);
        return 2;
    }
    port = atoi(argv[1]);
    seconds = argc > 4 ? atoi(argv[4]) : 120;

    if (OpenSms(port) != 1) {
        printf("OpenSms(%d) failed, error %d\n", (int)port, (int)GetSmsError());
        FreeSmsRes();
        return 1;
    }
    if (SendSms(port, tag, argv[2], argv[3]) != 1) {
        printf("SendSms refused, error %d\n", (int)GetSmsError());
        FreeSmsRes();
        return 1;
    }
    while (GetSmsOutcome(&port, &tag, &outcome, &sent, &pieces, &cause) != 1) {
        if (waited >= seconds * 1000) {
            /* The shutdown ends the message: cut off or dropped, and its outcome is there. */
            FreeSmsRes();
            if (GetSmsOutcome(&port, &tag, &outcome, &sent, &pieces, &cause) == 1) break;
            printf("no outcome after %d s\n", seconds);
            return 1;
        }
        WaitMs(100);
        waited += 100;
    }
    printf("message %d on port %d: %s, %d of %d pieces sent", (int)tag, (int)port, OutcomeName(outcome), (int)sent,
           (int)pieces);
    if (outcome == MORVIK_OUTCOME_REFUSED) printf(", cause %d", (int)cause);
    printf("\n");
    FreeSmsRes();
    return outcome == MORVIK_OUTCOME_SENT ? 0 : 1;
}
