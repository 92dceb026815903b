#include "serial/LineRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace LineRate {

namespace {

struct Code {
    uint32_t Baud;
    tcflag_t Bits;
};

// The rates with a B-constant keep it, so that the line reads back as before to every
// program that knows only those.
const Code Codes[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t BitsFor(uint32_t baud)
{
    for (const Code& code : Codes) {
        if (code.Baud == baud)
            return code.Bits;
    }
    return BOTHER;
}

}  // namespace

bool Set(int device, uint32_t baud)
{
    if (baud == 0) {
        errno = EINVAL;
        return false;
    }
    termios2 line{};
    if (::ioctl(device, TCGETS2, &line) != 0)
        return false;
    // No input rate of its own (CIBAUD 0): the input runs at the output rate.
    line.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    line.c_cflag |= BitsFor(baud);
    line.c_ispeed = baud;
    line.c_ospeed = baud;
    return ::ioctl(device, TCSETS2, &line) == 0;
}

bool Get(int device, uint32_t& baud)
{
    termios2 line{};
    if (::ioctl(device, TCGETS2, &line) != 0)
        return false;
    baud = line.c_ospeed;
    return true;
}

}  // namespace LineRate
