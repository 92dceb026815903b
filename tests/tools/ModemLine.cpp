/*
 * Drives a pty slave as a raw, non-blocking serial line, with every wait bounded by a deadline on
 * the steady clock. The constructor does not report a failure, so a caller checks IsOpen first.
 * Reading and writing both go through poll, and ReadFor is ReadUntil with an ending that is not
 * expected to arrive.
 */
#include "ModemLine.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ModemLine::ModemLine(const std::string& path) {
    // O_NOCTTY keeps the modem from becoming the test's controlling terminal, whose hang-up would
    // send it SIGHUP.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios t{};
    if (tcgetattr(fd_, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(fd_, TCSANOW, &t);
    }
}

ModemLine::~ModemLine() {
    if (fd_ >= 0) close(fd_);
}

bool ModemLine::Write(const std::string& bytes) {
    size_t done = 0;
    const long long deadline = NowMs() + 2000;
    while (done < bytes.size() && NowMs() < deadline) {
        ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 50);
        } else {
            return false;
        }
    }
    return done == bytes.size();
}

std::string ModemLine::ReadUntil(const std::string& end, int timeoutMs) {
    std::string got;
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
        // Only the tail is compared. If more bytes follow the ending in the same read, the wait
        // goes on until the time is up.
        if (got.size() >= end.size() && got.compare(got.size() - end.size(), end.size(), end) == 0) return got;
        long long left = deadline - NowMs();
        if (left <= 0) return got;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) return got;
    }
}

// The zero byte is built by count because a literal beginning with it would give an empty string.
std::string ModemLine::ReadFor(int windowMs) { return ReadUntil(std::string(1, '\0') + "never", windowMs); }

bool ModemLine::WaitHangup(int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            // poll reports these two without being asked. Until then, waiting bytes are read and
            // dropped, or poll would return at once each time.
            if (p.revents & (POLLHUP | POLLERR)) return true;
            char buf[256];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno == EIO)) return true;
        }
    }
    return false;
}
