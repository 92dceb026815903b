#pragma once

#include <cstdint>
#include <string>

// A plain serial-port user of the harness's own test: COM<k> through the platform's
// serial interface (Wine's COM-port mapping under a cross build, the pty slave natively).
class TestPort {
public:
    explicit TestPort(int com);
    ~TestPort();
    TestPort(const TestPort&) = delete;
    TestPort& operator=(const TestPort&) = delete;

    bool IsOpen() const;
    bool Write(const std::string& bytes);
    // Reads until the received bytes end with `end` or timeoutMs passes.
    std::string ReadUntil(const std::string& end, int timeoutMs);

private:
    // Some bytes, or none after a short wait; false when the port has failed.
    bool ReadSome(std::string& out);

    intptr_t handle_ = -1;
};
