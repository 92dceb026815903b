/*
 * Carries the simulator connection over a blocking Winsock TCP socket. OpenSocket takes a Winsock
 * reference with WSAStartup and keeps the handle in socket_; CloseSocket gives both back, so a
 * successful open needs exactly one close. A failed open undoes its own steps and leaves socket_
 * as it was.
 */
#include "SimConnection.h"

#include <winsock2.h>
#include <ws2tcpip.h>

bool SimConnection::OpenSocket(const std::string& host, uint16_t port, int timeoutMs) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return false;
    }
    DWORD timeout = static_cast<DWORD>(timeoutMs);
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        closesocket(s);
        WSACleanup();
        return false;
    }
    socket_ = static_cast<intptr_t>(s);
    return true;
}

long SimConnection::Receive(char* buffer, long size) {
    int n = recv(static_cast<SOCKET>(socket_), buffer, static_cast<int>(size), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

bool SimConnection::SendRaw(const char* data, long size) {
    // send may take fewer bytes than offered, so the loop goes on with the rest.
    while (size > 0) {
        int n = send(static_cast<SOCKET>(socket_), data, static_cast<int>(size), 0);
        if (n == SOCKET_ERROR || n == 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

void SimConnection::CloseSocket() {
    closesocket(static_cast<SOCKET>(socket_));
    socket_ = -1;
    WSACleanup();
}
