/*
 * Tries the port's device the way a program about to use it would, first opening it and then
 * locking it, and words the first step that fails.
 */
#include "DeviceCheck.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/SettingsFile.h"

namespace {

std::string Refusal(const std::string& path, const char* what, int code)
{
    return "the device " + path + " " + what + ": " + std::strerror(code) + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::string DeviceCheck::WhyNotOpen(int32_t port, const std::string& settingsPath)
{
    const std::string path = SettingsFile::DevicePath(port + 1, settingsPath.c_str());
    if (path.empty())
        return std::string();
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the modem
    // from becoming the tool's controlling terminal.
    const int device = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (device < 0)
        return Refusal(path, "does not open", errno);
    std::string why;
    // Does not wait for the lock; the close below releases it.
    if (::flock(device, LOCK_EX | LOCK_NB) != 0)
        why = Refusal(path, "is held by another program", errno);
    ::close(device);
    return why;
}
