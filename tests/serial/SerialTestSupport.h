#pragma once

#include <cstdint>
#include <string>

// What the serial tests share: the settings file beside the test program (the code reads
// Morvik.ini beside the module that holds it, here the program), the trace log beside it,
// and the process's CPU time.
namespace SerialTest {

// Writes Morvik.ini with the trace log switched on and the given further sections, and
// lets the trace log read it and open MorvikOut.txt.
bool UseSettings(const std::string& moreSections);

std::string ReadWholeFile(const std::string& path);

// The part of the trace log written since the watch began.
class TraceWatch {
public:
    TraceWatch();
    std::string Text() const;
    int Count(const std::string& needle) const;
    // Waits until needle appears (true) or timeoutMs passes (false).
    bool WaitFor(const std::string& needle, int timeoutMs) const;

private:
    size_t Start;
};

// User plus system CPU time of the whole process, in milliseconds.
uint64_t ProcessCpuMs();

}  // namespace SerialTest
