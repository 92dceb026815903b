#pragma once

#include <cstdint>

// Whoever takes the bytes that a SerialPort reads, one call per byte, in the order received.
class ByteReceiver {
public:
    virtual ~ByteReceiver() = default;

    virtual void OnByte(uint8_t byte, int32_t comNumber) = 0;
};
