/* A C host of the Morvik library: sends one SMS.
 *   send PORT PHONE TEXT [SECONDS]
 * Port n is COMn+1 (on Linux the device that Morvik.ini beside the library names for it).
 * Sending is asynchronous: SendSms only queues, so the host waits before FreeSmsRes, which
 * drops whatever is still queued (about 1 s per short piece, 3 s per piece of 70 bytes).
 * The outcome of the pieces shows in GetSmsError and in the trace log MorvikOut.txt. */
#include <stdio.h>
#include <stdlib.h>

#include "Morvik.h"

#ifdef _WIN32
#include <windows.h>
static void WaitSeconds(int seconds) { Sleep((DWORD)seconds * 1000); }
#else
#include <unistd.h>
static void WaitSeconds(int seconds) { sleep((unsigned)seconds); }
#endif

int main(int argc, char** argv)
{
    int port, seconds, error;
    if (argc < 4) {
        fprintf(stderr, "usage: %s PORT PHONE TEXT [SECONDS]\n", argv[0]);
        return 2;
    }
    port = atoi(argv[1]);
    seconds = argc > 4 ? atoi(argv[4]) : 10;

    if (OpenSms(port) != 1) {
        printf("OpenSms(%d) failed, error %d\n", port, (int)GetSmsError());
        FreeSmsRes();
        return 1;
    }
    if (SendSms(port, 0, argv[2], argv[3]) != 1) {
        printf("SendSms refused, error %d\n", (int)GetSmsError());
        FreeSmsRes();
        return 1;
    }
    WaitSeconds(seconds);
    error = GetSmsError();
    printf("sent, error %d\n", error);
    FreeSmsRes();
    return error == 0 ? 0 : 1;
}
