#pragma once

#include <string>

// The user's end of a simulated modem: its pty slave, opened raw, written and read
// directly, as a host's serial code would.
class ModemLine {
public:
    explicit ModemLine(const std::string& path);
    ~ModemLine();
    ModemLine(const ModemLine&) = delete;
    ModemLine& operator=(const ModemLine&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const std::string& bytes);
    // Reads until the bytes received end with `end` or timeoutMs passes; returns them all.
    std::string ReadUntil(const std::string& end, int timeoutMs);
    // Everything that arrives within windowMs.
    std::string ReadFor(int windowMs);
    // True when the line reports a hang-up (the modem has gone) within timeoutMs.
    bool WaitHangup(int timeoutMs);

private:
    int fd_ = -1;
};
