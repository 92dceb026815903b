#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// gammu as a peer on the simulator's modems: a gammurc per modem (its pty, connection
// "at"), processes started and waited for with their CPU time.
class GammuRunner {
public:
    GammuRunner() = default;
    ~GammuRunner();
    GammuRunner(const GammuRunner&) = delete;
    GammuRunner& operator=(const GammuRunner&) = delete;

    bool Prepare(const std::string& gammu, const std::map<int, std::string>& devices, std::string& error);
    // gammu -c <the modem's gammurc> args...; -1 when it did not start.
    pid_t Start(int com, const std::vector<std::string>& args);
    // The exit status (-1 when killed), and the process's CPU time.
    int Wait(pid_t pid, int64_t& cpuUs);
    // A batch file of count "sendsms TEXT" lines for gammu's batch command; its path.
    std::string WriteBatch(int com, int count, const std::string& phone, const std::string& text);

private:
    std::string Gammu;
    std::string Dir;
    std::vector<std::string> Files;
};
