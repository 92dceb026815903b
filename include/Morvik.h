/*
 * Morvik: SMS over GSM modems on serial ports.
 *
 * The functions of the library, for hosts in C and C++: the classic twelve (ordinals 1 to
 * 12), the per-message outcomes (13 to 15), what the modems receive (16, 17) and a modem's
 * network state (18). On Windows the library is Morvik.dll (names
 * undecorated, ordinals in the order below; 32-bit builds use __stdcall); on Linux it is
 * libmorvik.so.1. The manual: docs/api.md, docs/settings.md, docs/behaviour.md.
 *
 * Port n (0 to 31) is the serial device COM(n + 1). Texts are NUL-terminated bytes in the
 * system's ANSI code page, or the [Text] CodePage of Morvik.ini (UTF-8 on Linux); a null
 * pointer counts as an empty text. Results:
 * 1 done or accepted, 0 refused or failed. Sending is asynchronous: SendSms only queues; the
 * outcome of each message comes later, through GetSmsOutcome (and GetSmsError and the trace
 * log, as always).
 *
 * Error codes of GetSmsError (one value for the whole process; successful calls never reset
 * it; refusals other than those below leave it unchanged):
 *   0  no error since the library was loaded
 *   1  the engine was shut down (FreeSmsRes) before it was ever started
 *   2  the engine's worker thread failed to start
 *   3  OpenSms or GetSmsPortState got a port number outside 0 to 31
 *   4  the serial port failed to open
 *   5  a message piece was written, but no "OK" came (an "ERROR" line, the 60-second bound,
 *      a vanished device, the port's closing or the shutdown came first)
 *   6  the modem gave no "OK" to "AT" in two tries
 *   7  a message piece could not be encoded
 */
#ifndef MORVIK_H
#define MORVIK_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define MORVIK_CALL __stdcall
#else
#define MORVIK_CALL
#endif

#ifndef MORVIK_API
#if defined(_WIN32)
#define MORVIK_API __declspec(dllimport)
#else
#define MORVIK_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 1. Opens and initialises the modem on the port; holds the caller for the whole exchange
 * (about 10 s when the modem is silent). 0 with code 3 (bad port) or 4 (the port does not
 * open); 1 with code 6 when the modem does not answer "AT" (the port stays open); 1 otherwise.
 * On an open port it runs the AT test and the set-up commands again. */
MORVIK_API int32_t MORVIK_CALL OpenSms(int32_t port);

/* 2. Queues a request to close the port; the worker closes it before its next piece.
 * Pieces still queued for the port are then dropped. 0 for a bad port. Starts nothing. */
MORVIK_API int32_t MORVIK_CALL CloseSms(int32_t port);

/* 3. The last error code (table above). Starts nothing. */
MORVIK_API int32_t MORVIK_CALL GetSmsError(void);

/* 4. Always -2; starts the engine for a valid port. */
MORVIK_API int32_t MORVIK_CALL GetSmsStatus(int32_t port);

/* 5. Queues a message and returns; the worker sends it. The text is cut at character
 * boundaries: by default into pieces of at most 70 bytes, each a UCS-2 message of its own;
 * with [Text] Concatenate=1 in Morvik.ini a longer text goes as the parts of one message the
 * phone joins, and with Alphabet=1 a text of the GSM 7-bit alphabet goes 7-bit (160
 * characters to an SMS). Opens the port first when it is not open (as OpenSms does). 0 when
 * refused: engine shut down, empty phone or text, a phone that is not an optional + and 1 to
 * 20 digits, a bad port, a port that does not open (code 4), a text of more than 255 parts.
 * The tag is handed back with the message's outcome (GetSmsOutcome). */
MORVIK_API int32_t MORVIK_CALL SendSms(int32_t port, int32_t tag, const char* phone, const char* text);

/* 6. Stores the pair; nothing in the library calls it (no messages are received). Always 1. */
MORVIK_API int32_t MORVIK_CALL SetSmsReadProc(void* proc, void* context);

/* 7. Accepted and ignored. 1, or 0 for a bad port or a failed engine start. */
MORVIK_API int32_t MORVIK_CALL SetSmsDevType(int32_t port, int32_t deviceType);

/* 8. Drops every queued piece, of every port. 1, or 0 for a bad port or a failed start. */
MORVIK_API int32_t MORVIK_CALL ClearSmsSendBuf(int32_t port);

/* 9. Accepted; does nothing. 1, or 0 for a bad port or a failed engine start. */
MORVIK_API int32_t MORVIK_CALL ClearSmsRecvBuf(int32_t port);

/* 10. Accepted; cancels nothing. 1, or 0 for a failed engine start. */
MORVIK_API int32_t MORVIK_CALL CancelSmsSend(int32_t port);

/* 11. 0: destination numbers are national (address type A1); any other value: international
 * (91, the default). Applies to every piece sent afterwards, also to those already queued. */
MORVIK_API int32_t MORVIK_CALL SetSmsNationalMode(int32_t mode);

/* 12. Shuts the engine down for the rest of the load: stops the worker, closes every port,
 * drops every queued piece. May be called more than once. Always 1. */
MORVIK_API int32_t MORVIK_CALL FreeSmsRes(void);

/* Outcomes of GetSmsOutcome: how a message ended. A message is every SendSms call that
 * returned 1; it has ended when each of its pieces has. The first piece that did not go
 * decides the outcome; the pieces after it are still sent. */
#define MORVIK_OUTCOME_SENT 1          /* every piece was answered OK */
#define MORVIK_OUTCOME_REFUSED 2       /* the modem answered ERROR or +CMS/+CME ERROR (cause: its number, 0 for ERROR) */
#define MORVIK_OUTCOME_NO_ANSWER 3     /* no answer within the send bound (60 s), or the line took no output */
#define MORVIK_OUTCOME_DEVICE_GONE 4   /* the device went away (an unplugged USB modem) */
#define MORVIK_OUTCOME_NOT_ENCODABLE 5 /* a piece could not be encoded */
#define MORVIK_OUTCOME_DROPPED 6       /* dropped unsent: CloseSms of its port, ClearSmsSendBuf, FreeSmsRes, unload */
#define MORVIK_OUTCOME_CUT_OFF 7       /* written, but the port's close or the shutdown ended the wait for its
                                          answer: the modem may have sent it */

/* The most unread outcomes the library keeps; beyond them the oldest are dropped and counted
 * (GetSmsLostOutcomes). */
#define MORVIK_OUTCOMES_KEPT 1000

/* 13. Hands over the outcome of the oldest ended message not read yet and returns 1; 0 when
 * none is waiting. Any pointer may be null. port and tag are those given to SendSms; sent is
 * how many of its pieces went out, pieces how many it had; cause is the modem's error number
 * for MORVIK_OUTCOME_REFUSED, else 0. Starts nothing; works with the trace log off and after
 * FreeSmsRes (the messages it dropped are there as MORVIK_OUTCOME_DROPPED). Thread-safe: each
 * outcome goes to one caller. */
MORVIK_API int32_t MORVIK_CALL GetSmsOutcome(int32_t* port, int32_t* tag, int32_t* outcome, int32_t* sent,
                                             int32_t* pieces, int32_t* cause);

/* 14. How many pieces are queued or being sent for the port (0 to 31), or for all ports (-1);
 * -1 for any other port number. 0 means that every message queued so far has its outcome. */
MORVIK_API int32_t MORVIK_CALL GetSmsPending(int32_t port);

/* 15. How many outcomes were dropped unread because more than MORVIK_OUTCOMES_KEPT waited. */
MORVIK_API int32_t MORVIK_CALL GetSmsLostOutcomes(void);

/* 16. With [Receive] Enabled=1: hands over the oldest received message not taken yet and
 * returns 1; 0 when none waits; minus the bytes the text needs (with its NUL) when textSize
 * is too small, and the message stays. sender as the phone shows it, text with its parts
 * joined, sentAt as YYYY-MM-DDThh:mm:ss+hh:mm; every text NUL-terminated, in the host's code
 * page. A null pointer goes only with a size of 0. Starts nothing; thread-safe. */
MORVIK_API int32_t MORVIK_CALL GetSmsReceived(int32_t* port, char* sender, int32_t senderSize, char* text,
                                              int32_t textSize, char* sentAt, int32_t sentAtSize);

/* 17. With [Receive] Reports=1: hands over the oldest delivery report not taken yet and
 * returns 1; 0 when none waits. port and tag of the message, which piece (from 1) of how many
 * pieces, status as the network gave it (0-31 delivered, 32-63 still tried, 64 and above
 * failed), doneAt as sentAt. A report for no known piece has tag, piece and pieces 0. Starts
 * nothing; thread-safe. */
MORVIK_API int32_t MORVIK_CALL GetSmsReport(int32_t* port, int32_t* tag, int32_t* piece, int32_t* pieces,
                                            int32_t* status, char* doneAt, int32_t doneAtSize);

/* 18. Asks the modem on an open port for its network state and returns 1 with it: registered
 * as the <stat> of AT+CREG? (0 not registered, 1 home, 2 searching, 3 denied, 4 unknown, 5
 * roaming), signal as the rssi of AT+CSQ (0 to 31, 99 unknown), network as the operator's
 * name of AT+COPS? ("" when none), NUL-terminated in the host's code page and cut at a
 * character boundary to fit. The port's worker asks between two pieces; the caller waits
 * 10 s at most. 0 for a bad port (code 3), a port not open, no answer within the bound, a
 * close of the port or FreeSmsRes meanwhile (code unchanged). Any pointer may be null; a
 * null network goes with a size of 0. Thread-safe. */
MORVIK_API int32_t MORVIK_CALL GetSmsPortState(int32_t port, int32_t* registered, int32_t* signal, char* network,
                                               int32_t networkSize);

#ifdef __cplusplus
}
#endif

#endif /* MORVIK_H */
