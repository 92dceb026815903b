/*
 * Opens a Windows COM port for blocking reads and writes with short timeouts; handle_ stays -1
 * when the open fails, which is what IsOpen tests.
 */
#include "TestPort.h"

#include <windows.h>

TestPort::TestPort(int com) {
    // The device prefix is needed for COM10 and above, whose plain names do not open.
    const std::string path = "\\\\.\\COM" + std::to_string(com);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // A read returns what has come, or nothing after 50 ms.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = 50;
    // A write that takes over a second ends with fewer bytes written, which Write reports as
    // false.
    t.WriteTotalTimeoutConstant = 1000;
    SetCommTimeouts(h, &t);
    handle_ = reinterpret_cast<intptr_t>(h);
}

TestPort::~TestPort() {
    if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool TestPort::IsOpen() const { return handle_ != -1; }

bool TestPort::Write(const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

bool TestPort::ReadSome(std::string& out) {
    char buf[512];
    DWORD n = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buf, sizeof buf, &n, nullptr)) return false;
    out.append(buf, n);
    return true;
}
