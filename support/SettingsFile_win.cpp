#include "support/SettingsFile.h"

#include <windows.h>

#include <vector>

namespace SettingsFile {

int32_t ReadInt(const char* section, const char* key, int32_t defaultValue, const char* path)
{
    // An empty path would send the profile reader to the Windows directory.
    if (path == nullptr || path[0] == '\0')
        return defaultValue;
    return static_cast<int32_t>(GetPrivateProfileIntA(section, key, defaultValue, path));
}

std::string ReadText(const char* section, const char* key, const char* defaultValue, const char* path)
{
    try {
        if (path == nullptr || path[0] == '\0')
            return defaultValue != nullptr ? std::string(defaultValue) : std::string();
        // The reader answers size - 1 when the value was cut: read again with more room.
        for (DWORD size = 256; size <= 65536; size *= 2) {
            std::vector<char> buffer(size);
            DWORD length = GetPrivateProfileStringA(section, key, defaultValue != nullptr ? defaultValue : "",
                                                    buffer.data(), size, path);
            if (length + 1 < size)
                return std::string(buffer.data(), length);
        }
    } catch (...) {
    }
    return std::string();
}

}  // namespace SettingsFile
