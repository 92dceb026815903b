/*
 * Opens the simulated port's device in raw mode and moves bytes through the descriptor in handle_,
 * which stays -1 when the open fails.
 */
#include "TestPort.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "SimClient.h"

TestPort::TestPort(int com) {
    int fd = open(SimClient::DevicePath(com).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    handle_ = fd;
}

TestPort::~TestPort() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool TestPort::IsOpen() const { return handle_ >= 0; }

bool TestPort::Write(const std::string& bytes) {
    return write(static_cast<int>(handle_), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool TestPort::ReadSome(std::string& out) {
    pollfd p{static_cast<int>(handle_), POLLIN, 0};
    // A timeout or an interrupted poll counts as no bytes yet, so ReadUntil gets to look at its
    // deadline about every 50 ms.
    if (poll(&p, 1, 50) <= 0) return true;
    char buf[512];
    ssize_t n = read(static_cast<int>(handle_), buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    return n > 0 || (n < 0 && errno == EINTR);
}
