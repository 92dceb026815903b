#pragma once

#include <cstdint>
#include <string>

// What a modem says of its network: the registration (the <stat> of +CREG), the signal (the
// rssi of +CSQ: 0 to 31, 99 unknown) and the operator's name (of +COPS, empty when none).
struct PortState {
    int32_t Registered = 0;
    int32_t Signal = 99;
    std::string Network;

    // Each reads the value from the answer text of its command (lines joined by " | ");
    // false when the answer has no line of that command.
    bool ReadRegistration(const std::string& answer);
    bool ReadSignal(const std::string& answer);
    bool ReadNetwork(const std::string& answer);
};
