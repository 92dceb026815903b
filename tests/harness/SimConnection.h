#pragma once

#include <cstdint>
#include <string>

// One TCP connection to the simulator's control socket, read line by line.
// The socket calls are per platform (SimConnection_posix.cpp, SimConnection_win.cpp).
class SimConnection {
public:
    SimConnection() = default;
    ~SimConnection();
    SimConnection(const SimConnection&) = delete;
    SimConnection& operator=(const SimConnection&) = delete;

    // host:port of an IPv4 address; every read waits at most timeoutMs.
    bool Connect(const std::string& address, int timeoutMs);
    bool Send(const std::string& data);
    // One line without its "\n"; false on end of stream, error or time-out.
    bool ReadLine(std::string& line);
    void Close();

private:
    bool OpenSocket(const std::string& host, uint16_t port, int timeoutMs);
    long Receive(char* buffer, long size);  // bytes, 0 at the end, -1 on failure
    bool SendRaw(const char* data, long size);
    void CloseSocket();

    intptr_t socket_ = -1;
    bool open_ = false;
    std::string buffer_;
};
