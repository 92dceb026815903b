#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IniFile.h"

// The `[Gateway]` section of Morvik.ini, the ports its `[Devices]` maps and what its
// `[Engine]` asks of the library. Times are milliseconds here, seconds in the file.
struct GatewaySettings {
    std::string Database;
    std::string Name;
    std::vector<int> Ports;
    int Prefetch = 1;         // rows a port claims at a time (more: fewer claims, a less even spread)
    int MaxAttempts = 4;      // hand-overs of one row to the library, at most
    int64_t RetryPauseMs = 30000; // before the second attempt; doubled for each one after
    int64_t RestMs = 60000;   // how long a failing port rests
    int64_t LeaseMs = 30000;  // a gateway not seen for this long is taken for dead
    int64_t StopMs = 15000;   // how long a stop waits for the pieces in flight
    int64_t PollMs = 20;      // how often the queue is looked at for new rows
    int64_t PortStateMs = 60000; // how often an idle port's modem is asked its state
    int64_t ReconnectMs = 1000;  // the pause before the database is tried again
    int64_t StatementMs = 15000; // PostgreSQL: the longest a statement may take
    bool ResendUnknown = false;  // rows that may have gone: queued again instead of `unknown`
    bool FastEngine = false;     // [Engine] Pacing=0 and WorkerPerPort=1
    bool Receiving = false;      // [Receive] Enabled=1: the library hands over messages
    bool Reports = false;        // ... and with Reports=1 delivery reports
};

// Reads the file's settings; false with the reason for a value that is not one.
bool ReadGatewaySettings(const IniFile& ini, GatewaySettings& settings, std::string& error);
// "0,1,5" into port numbers 0 to 31; false for anything else.
bool ParsePorts(const std::string& text, std::vector<int>& ports);
