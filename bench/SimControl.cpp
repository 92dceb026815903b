/*
 * Talks to the simulator over one TCP connection on the loopback address. Connect finds the port
 * in the ready file; after it, each Command sends a line and blocks until an answer line is
 * complete. Pending carries received bytes from one read, and one call, to the next.
 */
#include "SimControl.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SimControl::~SimControl()
{
    if (Socket >= 0) close(Socket);
}

bool SimControl::Connect(const std::string& readyFile, std::string& error)
{
    int port = 0;
    std::ifstream in(readyFile);
    for (std::string line; std::getline(in, line);) {
        const std::string key = "control=127.0.0.1:";
        if (line.compare(0, key.size(), key) == 0) port = std::atoi(line.c_str() + key.size());
    }
    if (port <= 0) {
        error = "no control address in " + readyFile;
        return false;
    }
    Socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (Socket < 0 || connect(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot connect to the simulator's control port " + std::to_string(port);
        return false;
    }
    return true;
}

std::string SimControl::Command(const std::string& line)
{
    const std::string out = line + "\n";
    // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would
    // end the benchmark.
    if (Socket < 0 || send(Socket, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
        return std::string();
    for (;;) {
        // TCP keeps no line borders: an answer may come in parts, and bytes after its newline stay
        // in Pending.
        const size_t end = Pending.find('\n');
        if (end != std::string::npos) {
            const std::string answer = Pending.substr(0, end);
            Pending.erase(0, end + 1);
            return answer;
        }
        pollfd ready{Socket, POLLIN, 0};
        char buffer[512];
        // The 10 s run anew for each wait for bytes.
        if (poll(&ready, 1, 10000) != 1) return std::string();
        const ssize_t got = recv(Socket, buffer, sizeof buffer, 0);
        if (got <= 0) return std::string();
        Pending.append(buffer, static_cast<size_t>(got));
    }
}
