#pragma once

#include <cstdint>
#include <string>

// The engine's channel to the modem on one serial port: writes commands in chunks of at
// most 12 bytes and keeps the received lines, without their line ends, in LineQueue.
// (Contract; the serial link fills in the private part.)
class ModemPort {
public:
    ModemPort();
    virtual ~ModemPort();

    bool Open(int32_t portNumber, int32_t baud, char parity, int32_t dataBits, int32_t stopBits);
    bool Close();
    std::string TakeLine();
    bool WriteCommand(const char* text, int32_t terminator);

    // True once the driver knows that the device has gone away (an unplugged USB modem)
    // or can no longer write: waits on this port need not go on.
    bool DeviceGone() const;

    int32_t PortNumber() const;
};
