#include <cstring>
#include <string>

#include "support/SettingsFile.h"

// The device of COMn as the library beside its settings file finds it.
extern "C" int ProbeDevicePath(int comNumber, char* out, int capacity)
{
    std::string path = SettingsFile::DevicePath(comNumber);
    if (capacity <= 0 || static_cast<int>(path.size()) >= capacity)
        return -1;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}
