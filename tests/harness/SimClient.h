#pragma once

#include <functional>
#include <string>
#include <vector>

#include "SimDelivery.h"
#include "SimRecord.h"

// Steers the modem simulator that with-modemsim.sh started around the test program,
// through its control socket (MORVIK_SIM_CONTROL). Builds for Linux and for Windows:
// under Wine the test talks to the native simulator over loopback.
class SimClient {
public:
    // True when the test runs under with-modemsim.sh (the environment is set).
    static bool Available();
    // The pty slave of the modem on COM com (MORVIK_SIM_DEVICES), or "" when none.
    static std::string DevicePath(int com);
    // The record file of the simulator (MORVIK_SIM_RECORD), or "".
    static std::string RecordPath();
    // The simulator's links directory (MORVIK_SIM_LINKS), or "" when it has none: DIR/COM<k>
    // leads to modem k, also after a "replug".
    static std::string LinksDir();

    // Sends one control line; reply gets the answer (for "record": its lines joined by
    // "\n", without "END"). True when the simulator answered and not with "ERR ...".
    bool Command(const std::string& line, std::string* reply = nullptr);
    // "mode <com> <mode>", e.g. SetMode(1, "slow 200 okword"), SetMode(1, "normal").
    bool SetMode(int com, const std::string& mode);
    bool SetServiceCentre(int com, const std::string& number);
    // What AT+CREG? (<stat>), AT+CSQ (rssi) and AT+COPS? (the operator, none when "") report.
    bool SetNetwork(int com, int registration, int signal, const std::string& name);
    void Clear();

    // The receiving side of modem com. Deliver: the message arrives from the network; the
    // number of PDUs that it became, 0 when the simulator refused it.
    int Deliver(int com, const SimDelivery& message);
    // The storage: its size, an error to every command that touches it, emptied.
    bool SetStorageSize(int com, int size);
    bool SetStorageError(int com, bool failing);
    bool EmptyStorage(int com);
    // The indexes of the slots in use.
    std::vector<int> StoredIndexes(int com);
    // The AT+CNMI settings that the modem accepts: "all", "none", or settings such as
    // "2,1,0,2,0 2,2,0,1,0" (* for any value of a field).
    bool AcceptCnmi(int com, const std::string& settings);
    // When unsolicited lines go out: "idle", "now", "prompt" or "info".
    bool SetUnsolicited(int com, const std::string& placement);
    // Status reports: delay after the submit and TP-ST; how long a direct delivery waits for AT+CNMA.
    bool SetReports(int com, int delayMs, int status);
    bool SetAckTimeout(int com, int ms);

    std::vector<SimRecord> Records();
    // The records of one modem and type ("sms", "command", ...).
    std::vector<SimRecord> Records(int com, const std::string& type);
    // Polls the record until the predicate holds or timeoutMs passes.
    bool WaitFor(const std::function<bool(const std::vector<SimRecord>&)>& done, int timeoutMs);

private:
    bool Ok(const std::string& line);
    bool Exchange(const std::string& line, std::vector<std::string>& lines);
};
