#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the benchmarks read from the simulator: its ready file and its stamped record.
namespace SimFiles {

// COM number -> pty path, from the "COM<k>=<path>" lines of a ready file; empty when unread.
std::map<int, std::string> ReadDevices(const std::string& readyFile);

// One line of a record written with --stamps.
struct Entry {
    int Com = 0;
    std::string Type;
    std::string Text;     // of a command line
    std::string Route;    // of an incoming line: stored, indicated, direct, held, empty
    int64_t Us = -1;      // when the line was made
    int64_t PduUs = -1;   // of an sms line: when the PDU's first byte came
};

std::vector<Entry> ReadRecord(const std::string& recordFile);

}  // namespace SimFiles
