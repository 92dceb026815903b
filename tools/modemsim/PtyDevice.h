#pragma once

#include <string>
#include <sys/types.h>

// One pseudo-terminal: the simulator keeps the master, its user opens the slave. A small
// child process of ours holds the slave as its controlling terminal for the pty's whole
// life, so that no other process (such as Wine's server) can make it its own: such a
// process would be hung up, over and over, once the master closes.
class PtyDevice {
public:
    PtyDevice() = default;
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool Open(std::string* error);
    // Closes the master as an unplugged modem would; the slave's user sees a hang-up.
    void Hangup();
    // Reaps the holder once it has gone; true when no holder is left.
    bool Reap(bool wait);
    // Stops or resumes the output of the slave's user (as a modem that drops or raises CTS):
    // its writes then find the line full.
    bool StopOutput(bool stop);

    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int holdPipe_ = -1;  // the holder ends when this closes
    int slave_ = -1;     // for flow control only; never read or written
    pid_t holder_ = -1;
    std::string slavePath_;
};
