#pragma once

#include <cstdint>
#include <string>

// The tool's own look at a port that the library could not open: the device that the port
// stands for and why the system refuses it, in the system's words. The library writes the
// same to its trace log, but the tool does not rely on the log (it may be off).
class DeviceCheck {
public:
    // "the device /dev/ttyUSB0: No such file or directory (error 2)"; empty when the device
    // opens now (it came back meanwhile). settingsPath is the library's Morvik.ini, whose
    // [Devices] section names the device on Linux.
    static std::string WhyNotOpen(int32_t port, const std::string& settingsPath);
};
