/*
 * Serves line commands over TCP on the loopback address from its owner's poll loop, with
 * non-blocking sockets. Listen comes first; then, each round, AddPollFds names the sockets and
 * OnPoll handles one result. It accepts connections, or reads lines, passes them to handler_ and
 * queues the replies in the client's out, which Write sends. A client's in keeps an unfinished
 * line, and closing marks a client to be dropped once out is empty.
 */
#include "ControlServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ControlServer::~ControlServer() {
    for (Client& c : clients_) close(c.fd);
    if (listen_ >= 0) close(listen_);
}

bool ControlServer::Listen(int port, std::string* error) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 16) != 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof addr;
    // With port 0 the system picks a free port, so the real number is read back for port_.
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return true;
}

void ControlServer::AddPollFds(std::vector<pollfd>& fds) const {
    fds.push_back({listen_, POLLIN, 0});
    // A closing client is not polled for input, since a socket at its end stays readable and would
    // wake the loop each round. POLLOUT is asked for only while a reply waits, because an idle
    // socket is nearly always writable.
    for (const Client& c : clients_)
        fds.push_back({c.fd, static_cast<short>((c.closing ? 0 : POLLIN) | (c.out.empty() ? 0 : POLLOUT)), 0});
}

bool ControlServer::HasPendingReplies() const {
    return std::any_of(clients_.begin(), clients_.end(), [](const Client& c) { return !c.out.empty(); });
}

void ControlServer::OnPoll(const pollfd& p) {
    if (p.revents == 0) return;
    if (p.fd == listen_) {
        Accept();
        return;
    }
    auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.fd == p.fd; });
    // The poll results can be older than clients_, so an entry whose client is gone is passed
    // over.
    if (it == clients_.end()) return;
    const int fd = it->fd;
    // A hang-up or an error goes to Read as well, where read() returns it and closing is set.
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) Read(*it);
    // Read may have dropped the client and made the iterator invalid, so the search is repeated by
    // descriptor. A fresh reply is then sent at once, without waiting for the next poll.
    it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.fd == fd; });
    if (it != clients_.end() && !it->out.empty()) Write(*it);
}

void ControlServer::Accept() {
    for (;;) {
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // The listening socket does not block, so this also ends the loop once no connection is
        // waiting.
        if (fd < 0) return;
        clients_.push_back({fd, std::string(), std::string(), false});
    }
}

void ControlServer::Read(Client& client) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(client.fd, buf, sizeof buf);
        if (n > 0) {
            client.in.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        client.closing = true;  // end of input: answer what came, then close
        break;
    }
    const int fd = client.fd;
    size_t eol;
    // One read can bring several commands, or part of one: "a\r\nb" hands over "a" and keeps "b"
    // until its line end comes.
    while ((eol = client.in.find('\n')) != std::string::npos) {
        std::string line = client.in.substr(0, eol);
        client.in.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string reply = handler_(line);
        // The handler may have touched clients_: find ours again.
        auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.fd == fd; });
        if (it == clients_.end()) return;
        it->out += reply;
    }
    auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.fd == fd; });
    if (it == clients_.end()) return;
    // Complete lines have been taken out by now, so the limit applies to the unfinished rest
    // alone.
    if (it->in.size() > kMaxLine) {
        it->in.clear();
        it->out += "ERR line too long\n";
    }
    // With a reply still queued the client stays, and Write drops it after sending.
    if (it->closing && it->out.empty()) Drop(fd);
}

void ControlServer::Write(Client& client) {
    while (!client.out.empty()) {
        // MSG_NOSIGNAL makes a vanished peer an error return; otherwise SIGPIPE would by default
        // end the process.
        ssize_t n = send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
        if (n > 0) {
            client.out.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The rest can no longer be delivered; it is discarded and the client dropped below.
        client.out.clear();
        client.closing = true;
        break;
    }
    // Drop erases the client from clients_, so neither this reference nor the caller's iterator
    // may be used afterwards.
    if (client.closing) Drop(client.fd);
}

void ControlServer::Drop(int fd) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.fd == fd; });
    if (it == clients_.end()) return;
    close(it->fd);
    clients_.erase(it);
}
