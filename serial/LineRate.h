#pragma once

#include <cstdint>

// The bit rate of a serial device on Linux, at any rate its driver takes: the kernel's
// termios2 carries rates that have no B-constant (14400, 28800, 56000, 128000, 256000, ...)
// as numbers. In a file of its own, since the kernel's termios header clashes with the C
// library's <termios.h>.
namespace LineRate {

// Sets both directions to baud; the line's other settings stay. False, with errno set, when
// the device refuses it; a rate of 0 is refused (EINVAL), as it would hang up the line.
bool Set(int device, uint32_t baud);

// The device's output rate; false, with errno set, when it cannot be read.
bool Get(int device, uint32_t& baud);

}  // namespace LineRate
