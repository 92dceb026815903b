#pragma once

#include <string>
#include <sys/types.h>

// gammu-smsd as a receiving peer on one simulated modem: its files backend in a folder of
// its own (inbox, outbox, sent, error), the checks of battery, signal, network and PIN off,
// and [smsd] ReceiveFrequency as given or gammu-smsd's default when it is 0.
class GammuSmsd {
public:
    GammuSmsd() = default;
    ~GammuSmsd();
    GammuSmsd(const GammuSmsd&) = delete;
    GammuSmsd& operator=(const GammuSmsd&) = delete;

    bool Prepare(const std::string& smsd, const std::string& device, int receiveFrequency, std::string& error);
    bool Start(std::string& error);
    // SIGTERM, at most 15 s for it to end, then SIGKILL.
    void Stop();
    pid_t Pid() const { return Process; }
    // The files in its inbox.
    int InboxFiles() const;

private:
    std::string Smsd;
    std::string Dir;
    pid_t Process = -1;
};
