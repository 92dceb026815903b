/*
 * Gathers the short reads of ReadSome until the wanted ending, the deadline or a port failure, and
 * returns whatever has come.
 */
#include "TestPort.h"

#include <chrono>

std::string TestPort::ReadUntil(const std::string& end, int timeoutMs) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (got.size() >= end.size() && got.compare(got.size() - end.size(), end.size(), end) == 0) break;
        if (!ReadSome(got)) break;
    }
    return got;
}
