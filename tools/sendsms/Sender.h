#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "MessageResult.h"
#include "MessageSource.h"
#include "MorvikLibrary.h"
#include "Progress.h"

// One run on a loaded library: opens the port, queues every message tagged with its line,
// and reports each message's result as its outcome comes (GetSmsOutcome), within a bounded
// wait; then shuts the library down. Never reads the trace log.
class Sender {
public:
    Sender(MorvikLibrary& library, const SendOptions& options, const Progress& progress);

    // Every message gets one result line; the first one not sent (in line order) decides.
    ExitStatus Run(const std::vector<OutgoingMessage>& messages);

private:
    // False when the run ends here (every message then has its result).
    bool Start(const std::vector<OutgoingMessage>& messages);
    bool Open(const std::vector<OutgoingMessage>& messages);
    void Queue(const std::vector<OutgoingMessage>& messages);
    // False when the wait ended for want of an answer.
    bool WaitForOutcomes();
    // Hands each waiting outcome to its message; how many there were.
    int TakeOutcomes(bool gaveUp);
    void Report(const MessageResult& result);
    // Shuts the library down and reports the outcomes that this brings.
    void Finish(bool gaveUp);
    ExitStatus Summary(const std::vector<OutgoingMessage>& messages);

    MorvikLibrary& Library;
    const SendOptions& Options;
    const Progress& Say;
    const std::string PortName;
    std::map<int32_t, MessageResult> Results;
    std::map<int32_t, std::string> Waiting;  // line -> phone, queued without an outcome yet
};
