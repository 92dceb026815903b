#pragma once

#include <string>
#include <vector>

// A message for the simulator's "deliver" command: what the network brings to a modem.
// Empty fields leave the simulator's own choice (sender +491701234567, time stamp
// 2026-01-02T03:04:05+01:00, 7-bit when the text allows it, else UCS-2).
struct SimDelivery {
    std::string from;    // "+4915...", national digits, or an alphanumeric name
    std::string text;    // UTF-8
    std::string data;    // hexadecimal octets: 8-bit data instead of a text
    std::string coding;  // "gsm7", "ucs2", "8bit"
    int parts = 0;       // cut into this many parts (0: as many as needed)
    int reference = -1;  // of a concatenated message (-1: the modem counts)
    int refBits = 8;     // 8 or 16
    std::vector<int> order;  // the parts in the order they arrive, from 1 (empty: 1..n)
    std::string scts;    // YYYY-MM-DDThh:mm:ss+hh:mm
    std::string fault;   // "broken", "repeat", "empty"

    // The command's words after "deliver <com>", each value percent-encoded.
    std::string Words() const;
};
