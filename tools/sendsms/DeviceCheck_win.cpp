/*
 * Opens the port for a moment and words the system's refusal if that fails; port 0 is COM1.
 */
#include "DeviceCheck.h"

#include <windows.h>

#include "support/SystemText_win.h"

std::string DeviceCheck::WhyNotOpen(int32_t port, const std::string&)
{
    const std::string path = "\\\\.\\COM" + std::to_string(port + 1);
    const HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (device != INVALID_HANDLE_VALUE) {
        CloseHandle(device);
        return std::string();
    }
    // Read before any other call can overwrite it.
    const DWORD code = GetLastError();
    return "the device " + path + " does not open: " + SystemText::ForCode(code) + " (error " + std::to_string(code) +
           ")";
}
