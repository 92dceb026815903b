#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

// The engine mode a suite runs in: MORVIK_TEST_ENGINE holds the [Engine] lines that HostDir
// writes into every Morvik.ini ("Pacing=0,WorkerPerPort=1"); unset, the classic mode.
namespace EngineMode {

inline bool Has(const char* line)
{
    const char* lines = std::getenv("MORVIK_TEST_ENGINE");
    return lines != nullptr && std::strstr(lines, line) != nullptr;
}

inline bool FastPacing() { return Has("Pacing=0"); }
inline bool WorkerPerPort() { return Has("WorkerPerPort=1"); }

// The trace line that shows a piece under way: the PDU written (classic), or the command
// that announces it (fast pacing, which writes the PDU only after the modem's prompt).
inline std::string PieceUnderWay() { return FastPacing() ? "WRITE: AT+CMGS=" : "WRITE: 0011"; }

}  // namespace EngineMode
