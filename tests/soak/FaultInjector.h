#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MorvikApi.h"
#include "SimClient.h"

class SoakHost;

// Every one to two and a half seconds, a fault on a random modem, from every class the
// simulator has, and from the host's side: a modem mode (silent, refusing, slow, an
// information line with OK in it, garbage, long lines, a line that takes no output, a
// hang-up that a new device follows), a script of answers for the next PDUs (late past the
// send bound, refused, unanswered, without a prompt), an unsolicited line, or a close, a
// second opening or a clearing by the host. A stalled line is let go, and a hung-up modem
// plugged in again, a few seconds later. The classes are dealt from a shuffled deck, so
// that every one of them comes once in each round of them. Seeded: the same seed makes the
// same choices.
class FaultInjector {
public:
    // boundMs: the library's bound on the wait for a PDU's answer.
    FaultInjector(SimClient& sim, const MorvikApi& api, SoakHost& host, int ports, uint32_t seed, int boundMs);
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    void Start();
    void Stop();
    // After Stop: every modem there and normal, without a script.
    bool RestoreAll();

    // The faults injected, per class, in a fixed order; and the control commands refused.
    std::vector<std::pair<std::string, int>> Counts() const;
    int Refusals() const { return RefusedCommands.load(); }

private:
    struct PortState {
        bool Gone = false;
        uint64_t ReplugAt = 0;   // when gone: the new device comes
        uint64_t ReleaseAt = 0;  // when stalled: the line is let go
        bool CloseOnRelease = false;
    };

    void Main();
    void Step();
    void FollowUps(uint64_t now);
    void ModeFault(int com, const std::string& primary);
    void ScriptFault(int com, const std::string& first);
    void HostFault(int port, const std::string& kind);
    bool Command(const std::string& line);
    void Count(const std::string& name);
    int Between(int low, int high);

    SimClient& Sim;
    const MorvikApi& Api;
    SoakHost& Host;
    const int Ports;
    const int BoundMs;
    std::mt19937 Random;
    std::vector<PortState> State;
    std::vector<std::string> Deck;
    mutable std::mutex CountGuard;
    std::vector<std::pair<std::string, int>> Injected;
    std::atomic<int> RefusedCommands{0};
    std::atomic<bool> Running{false};
    std::thread Thread;
};
