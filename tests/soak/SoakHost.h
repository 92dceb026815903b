#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MorvikApi.h"
#include "SoakSettings.h"

// The host side of the soak: sender threads that queue messages on random ports and reader
// threads that poll their outcomes, as a host application would. It keeps nothing of what
// it sends: each accepted message and each outcome is a line in a file, so that the
// process's own memory stays the same however long it runs.
//
//   accepted file:  A <id> <port> <pieces>       (the id is the SendSms tag)
//   outcome file:   O <tag> <port> <outcome> <sent> <pieces> <cause>
//
// A reader that sees a device gone asks for the port to be opened again; a sender does it
// (CloseSms, then OpenSms), as a host would once the modem is back.
class SoakHost {
public:
    SoakHost(const MorvikApi& api, const SoakSettings& settings, const std::string& acceptedFile,
             const std::string& outcomeFile);
    ~SoakHost();
    SoakHost(const SoakHost&) = delete;
    SoakHost& operator=(const SoakHost&) = delete;

    void Start();
    // Senders pause (and finish what they are doing) or go on.
    void Pause();
    void Resume();
    void StopSending();
    // Readers take what is left, then end; the files are closed. Once only: the library may
    // be unloaded afterwards.
    void StopReading();

    // Queues one message from the calling thread; true when accepted.
    bool SendOne(int port, int pieces);
    // A sender opens the port again: after CloseSms when closeFirst, else OpenSms on the
    // open port (its whole set-up exchange beside the worker's sending).
    void RequestReopen(int port, bool closeFirst);

    int32_t NextId() const { return Next.load(); }
    int64_t Accepted() const { return AcceptedCount.load(); }
    int64_t Ended() const { return EndedCount.load(); }
    int64_t Refused() const { return RefusedCount.load(); }
    int64_t Reopens() const { return ReopenCount.load(); }

private:
    void SenderMain(int index);
    void ReaderMain();
    void TakeOutcomes();
    void Reopen(int port);
    void CloseFiles();

    const MorvikApi& Api;
    const SoakSettings Settings;
    std::FILE* AcceptedOut = nullptr;
    std::FILE* OutcomeOut = nullptr;
    std::mutex FileGuard;

    std::atomic<int32_t> Next{1};
    std::atomic<int64_t> AcceptedCount{0};
    std::atomic<int64_t> EndedCount{0};
    std::atomic<int64_t> RefusedCount{0};
    std::atomic<int64_t> ReopenCount{0};
    // Per port: 0 nothing asked, 1 OpenSms again, 2 CloseSms and OpenSms.
    std::atomic<int> ReopenWanted[32] = {};

    std::atomic<bool> Paused{false};
    std::atomic<int> Busy{0};
    std::atomic<bool> Sending{false};
    std::atomic<bool> Reading{false};
    std::vector<std::thread> Senders;
    std::vector<std::thread> Readers;
};
