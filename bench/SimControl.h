#pragma once

#include <string>

// The simulator's control socket (its address from the ready file): one command line, one
// answer line, on a connection kept open.
class SimControl {
public:
    SimControl() = default;
    ~SimControl();
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    bool Connect(const std::string& readyFile, std::string& error);
    // The answer to the command ("OK ..."), empty when the connection failed or the answer
    // did not come within 10 s.
    std::string Command(const std::string& line);

private:
    int Socket = -1;
    std::string Pending;
};
