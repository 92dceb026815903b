/*
 * Splits the socket's byte stream into lines, keeping bytes beyond the current line in buffer_ for
 * the next ReadLine(). Connect() must succeed before Send() or ReadLine() can.
 */
#include "SimConnection.h"

#include <cstdlib>

SimConnection::~SimConnection() { Close(); }

bool SimConnection::Connect(const std::string& address, int timeoutMs) {
    Close();
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    long port = std::strtol(address.c_str() + colon + 1, nullptr, 10);
    // Text without leading digits converts to 0 and is refused here as well.
    if (port <= 0 || port > 65535) return false;
    open_ = OpenSocket(address.substr(0, colon), static_cast<uint16_t>(port), timeoutMs);
    return open_;
}

bool SimConnection::Send(const std::string& data) {
    return open_ && SendRaw(data.data(), static_cast<long>(data.size()));
}

bool SimConnection::ReadLine(std::string& line) {
    for (;;) {
        // Looks in the buffer before receiving, since one chunk may have brought several lines.
        size_t eol = buffer_.find('\n');
        if (eol != std::string::npos) {
            line = buffer_.substr(0, eol);
            buffer_.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (!open_) return false;
        char chunk[4096];
        long n = Receive(chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

void SimConnection::Close() {
    if (open_) CloseSocket();
    open_ = false;
    // Bytes left from this connection must not be read as answers on the next.
    buffer_.clear();
}
