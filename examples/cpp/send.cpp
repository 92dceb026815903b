// A C++ host of the Morvik library: sends one SMS, with the shutdown tied to a scope.
//   send-cpp PORT PHONE TEXT [SECONDS]
// See ../c/send.c for the waiting: SendSms only queues, and FreeSmsRes drops what is left.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Morvik.h"

namespace {

// FreeSmsRes when the host is done with the library, on every way out of main.
class MorvikSession {
public:
    MorvikSession() = default;
    MorvikSession(const MorvikSession&) = delete;
    MorvikSession& operator=(const MorvikSession&) = delete;
    ~MorvikSession() { FreeSmsRes(); }

    bool Open(int port) { return OpenSms(port) == 1; }
    bool Send(int port, const std::string& phone, const std::string& text)
    {
        return SendSms(port, 0, phone.c_str(), text.c_str()) == 1;
    }
    int Error() const { return GetSmsError(); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT PHONE TEXT [SECONDS]\n", argv[0]);
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const int seconds = argc > 4 ? std::stoi(argv[4]) : 10;

    MorvikSession sms;
    if (!sms.Open(port)) {
        std::printf("OpenSms(%d) failed, error %d\n", port, sms.Error());
        return 1;
    }
    if (!sms.Send(port, argv[2], argv[3])) {
        std::printf("SendSms refused, error %d\n", sms.Error());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::printf("sent, error %d\n", sms.Error());
    return sms.Error() == 0 ? 0 : 1;
}
