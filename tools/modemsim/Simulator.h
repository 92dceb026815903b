#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ControlServer.h"
#include "LinkDir.h"
#include "Modem.h"
#include "Options.h"
#include "PtyDevice.h"
#include "Record.h"

// The simulator process: its modems on their ptys, the control socket and the record,
// all served by one poll loop.
class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();

    bool Start(std::string* error);
    int Run();

private:
    struct Pending {
        uint64_t due;
        std::string bytes;
        int pduId = 0;       // the final answer to this PDU ends these bytes
        uint64_t since = 0;  // when the PDU was taken
    };
    struct Port {
        std::unique_ptr<Modem> modem;
        PtyDevice pty;
        std::deque<Pending> out;
        size_t outBytes = 0;
        bool gone = false;
        uint64_t quietUntil = 0;  // the master reports a hang-up: look again later
    };

    std::string Control(const std::string& line);
    Port* Find(const std::string& comText, std::string* error);
    void ReadFrom(Port& port, uint64_t now);
    void Schedule(Port& port, uint64_t now);
    void Flush(Port& port, uint64_t now);
    void Hangup(Port& port);
    // "replug <com>": the modem comes back as a new device, on a new pty.
    std::string Replug(const std::string& comText);
    // The receiving side's commands: deliver, storage, cnmi, unsolicited, reports.
    std::string Receiving(Modem& modem, const std::string& verb, const std::vector<std::string>& args);
    // The final answer to a PDU has left: its "answered" record line.
    void RecordAnswered(const Port& port, const Pending& sent, uint64_t now);
    bool WriteReadyFile(std::string* error);
    void Cleanup();

    static constexpr size_t kMaxPendingBytes = 1 << 20;

    Options options_;
    pid_t parent_;
    Record record_;
    std::vector<std::unique_ptr<Port>> ports_;
    ControlServer control_;
    LinkDir links_;
    bool quitting_ = false;
    uint64_t quitDeadline_ = 0;
    bool cleanedUp_ = false;
};
