#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "MorvikLibrary.h"
#include "ReceiveExit.h"
#include "ReceiveOptions.h"
#include "RecordLine.h"

// Opens the ports, then takes what the library has received and prints it, a look every
// 20 ms, until a stop is asked for or the time is up; then, once the library has had the
// time to delete what was taken from the modem, shuts it down.
class Receiver {
public:
    Receiver(MorvikLibrary& library, const ReceiveOptions& options);
    ReceiveExit Run();

private:
    ReceiveExit Open(int32_t port);
    // Takes and prints everything waiting; false when the output failed.
    bool TakeAll();
    // 1 taken and printed, 0 none waiting, -1 taken but not written.
    int TakeMessage();
    int TakeReport();
    bool Print(const std::string& line);
    void Note(const std::string& text) const;

    MorvikLibrary& Library;
    const ReceiveOptions& Options;
    const RecordLine Line;
    // Grows to the longest text the library asked room for.
    std::vector<char> TextBuffer;
    long Messages = 0;
    std::chrono::steady_clock::time_point LastTaken;
    long Reports = 0;
};
