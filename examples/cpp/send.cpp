// A C++ host of the Morvik library: sends one SMS and waits for its outcome, with the
// shutdown tied to a scope.
//   send-cpp PORT PHONE TEXT [SECONDS]
// See ../c/send.c for the waiting: SendSms only queues, GetSmsOutcome tells how the message
// ended, and after SECONDS (default 120) FreeSmsRes ends it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "Morvik.h"

namespace {

// One message's outcome, as GetSmsOutcome hands it over.
struct Outcome {
    int32_t Port = -1, Tag = -1, Kind = 0, Sent = 0, Pieces = 0, Cause = 0;
};

const char* OutcomeName(int32_t kind)
{
    switch (kind) {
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

// FreeSmsRes when the host is done with the library, on every way out of main.
class MorvikSession {
public:
    MorvikSession() = default;
    MorvikSession(const MorvikSession&) = delete;
    MorvikSession& operator=(const MorvikSession&) = delete;
    ~MorvikSession() { FreeSmsRes(); }

    bool Open(int port) { return OpenSms(port) == 1; }
    bool Send(int port, int tag, const std::string& phone, const std::string& text)
    {
        return SendSms(port, tag, phone.c_str(), text.c_str()) == 1;
    }
    int Error() const { return GetSmsError(); }

    // Polls for the next outcome for at most `limit`; false when none came.
    bool NextOutcome(Outcome& o, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (GetSmsOutcome(&o.Port, &o.Tag, &o.Kind, &o.Sent, &o.Pieces, &o.Cause) != 1) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // Ends every message still queued or in flight; their outcomes stay to be read.
    void Shutdown() { FreeSmsRes(); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT PHONE TEXT [SECONDS]\n", argv[0]);
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const int seconds = argc > 4 ? std::stoi(argv[4]) : 120;

    MorvikSession sms;
    if (!sms.Open(port)) {
        std::printf("OpenSms(%d) failed, error %d\n", port, sms.Error());
        return 1;
    }
    if (!sms.Send(port, 1, argv[2], argv[3])) {
        std::printf("SendSms refused, error %d\n", sms.Error());
        return 1;
    }
    Outcome outcome;
    if (!sms.NextOutcome(outcome, std::chrono::seconds(seconds))) {
        sms.Shutdown();
        if (!sms.NextOutcome(outcome, std::chrono::milliseconds(0))) {
            std::printf("no outcome after %d s\n", seconds);
            return 1;
        }
    }
    std::printf("message %d on port %d: %s, %d of %d pieces sent", outcome.Tag, outcome.Port,
                OutcomeName(outcome.Kind), outcome.Sent, outcome.Pieces);
    if (outcome.Kind == MORVIK_OUTCOME_REFUSED) std::printf(", cause %d", outcome.Cause);
    std::printf("\n");
    return outcome.Kind == MORVIK_OUTCOME_SENT ? 0 : 1;
}
