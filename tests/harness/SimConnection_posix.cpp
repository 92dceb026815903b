/*
 * The socket calls of SimConnection on POSIX systems: blocking IPv4 sockets whose waits are
 * bounded by socket time-outs.
 */
#include "SimConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

bool SimConnection::OpenSocket(const std::string& host, uint16_t port, int timeoutMs) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Split into seconds and microseconds: 1500 ms gives 1 s and 500000 us. A value of 0 would
    // mean no limit.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // socket_ is not set yet, so the descriptor has to be closed here or it would leak.
        close(fd);
        return false;
    }
    socket_ = fd;
    return true;
}

long SimConnection::Receive(char* buffer, long size) {
    for (;;) {
        ssize_t n = recv(static_cast<int>(socket_), buffer, static_cast<size_t>(size), 0);
        // A signal interrupted the call before data came; this is no failure, but the time-out
        // starts afresh.
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

bool SimConnection::SendRaw(const char* data, long size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test program. The call may take just part of the data, hence the loop.
        ssize_t n = send(static_cast<int>(socket_), data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

void SimConnection::CloseSocket() {
    close(static_cast<int>(socket_));
    socket_ = -1;
}
