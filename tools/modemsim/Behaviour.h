#pragma once

#include <string>
#include <vector>

// How a simulated modem misbehaves; set as a whole by one "mode" control command.
struct Behaviour {
    bool silent = false;      // sends nothing at all
    bool errorAll = false;    // ERROR to every command
    bool errorCmgs = false;   // ERROR to AT+CMGS only
    int cmsError = -1;        // +CMS ERROR: <n> to AT+CMGS
    int slowMs = 0;           // delay before each answer
    int submitMs = 0;         // the network's time for a submit: delay of the final answer to a PDU
    bool okWord = false;      // an information line with OK inside a word before each result
    bool garbage = false;     // random bytes without CR LF before each answer
    int longLine = 0;         // one line of this many bytes before each answer
    bool hangup = false;      // close the pty master now; the modem stays gone
    bool stall = false;       // the line takes no more output from the modem's user, now
    bool stallCmgs = false;   // the same, from the next AT+CMGS on (its PDU cannot be written)

    // Parses mode words ("slow 200 okword", "normal", ...) into a fresh behaviour.
    static bool Parse(const std::vector<std::string>& words, Behaviour& out, std::string* error);
    std::string Describe() const;
};
