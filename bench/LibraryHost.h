#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MorvikLibrary.h"

// The library loaded the way a host loads it, with a settings folder of its own
// (MORVIK_HOME): the engine mode's [Engine] lines, the trace log off, receiving on when
// asked, and each COM port mapped to a simulator pty (every other to a path that does not
// exist).
class LibraryHost {
public:
    struct Outcome {
        int32_t Port = -1;
        int32_t Tag = -1;
        int32_t Result = 0;
        int64_t ReadUs = 0;  // when the host read it
    };

    LibraryHost() = default;
    ~LibraryHost();
    LibraryHost(const LibraryHost&) = delete;
    LibraryHost& operator=(const LibraryHost&) = delete;

    // The [Engine] lines of a mode: classic, classic-port, fast, fast-port; false for another.
    static bool EngineLines(const std::string& mode, std::vector<std::string>& lines);

    // devices: COM number -> device path. receive: [Receive] Enabled=1.
    bool Load(const std::string& library, const std::string& mode, const std::map<int, std::string>& devices,
              std::string& error, bool receive = false);
    // Opens ports 0 .. count-1, each from a thread of its own (OpenSms holds its caller for
    // the whole opening); false when one did not open or its modem did not answer.
    bool OpenPorts(int count, std::string& error);
    bool Send(int32_t port, int32_t tag, const std::string& phone, const std::string& text);
    // The next ended message, if any.
    bool TakeOutcome(Outcome& outcome);
    // Waits for the next outcome, polling every pollUs, until deadlineUs (monotonic).
    bool WaitOutcome(Outcome& outcome, int64_t pollUs, int64_t deadlineUs);
    // The oldest received message's text (GetSmsReceived), false when none waits.
    bool TakeReceived(std::string& text);
    void Shutdown();

private:
    MorvikLibrary Library;
    std::string Home;
    bool Loaded = false;
};
