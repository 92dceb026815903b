/*
 * Looks up integer and text keys with ProfileReader::Find, which gets the path anew on each call,
 * and builds the serial device lookup on ReadText.
 */
#include "support/SettingsFile.h"

#include "support/ProfileReader.h"

namespace SettingsFile {

int32_t ReadInt(const char* section, const char* key, int32_t defaultValue, const char* path)
{
    try {
        std::string value;
        if (!ProfileReader::Find(path, section, key, value))
            return defaultValue;
        return ProfileReader::ToInt(value, defaultValue);
    } catch (...) {
        return defaultValue;
    }
}

std::string ReadText(const char* section, const char* key, const char* defaultValue, const char* path)
{
    try {
        std::string value;
        if (ProfileReader::Find(path, section, key, value))
            return value;
        // A std::string must not be built from a null pointer, so a null default reads as empty.
        return defaultValue != nullptr ? std::string(defaultValue) : std::string();
    } catch (...) {
        // Empty rather than the default, since copying the default could throw again.
        return std::string();
    }
}

std::string DevicePath(int comNumber, const char* settingsPath)
{
    if (comNumber < 1 || comNumber > 32)
        return std::string();
    try {
        std::string key = "COM" + std::to_string(comNumber);
        // COM numbers count from 1 and ttyS numbers from 0: COM3 falls back to /dev/ttyS2.
        std::string fallback = "/dev/ttyS" + std::to_string(comNumber - 1);
        return ReadText("Devices", key.c_str(), fallback.c_str(), settingsPath);
    } catch (...) {
        return std::string();
    }
}

std::string DevicePath(int comNumber)
{
    try {
        return DevicePath(comNumber, SettingsPath().c_str());
    } catch (...) {
        return std::string();
    }
}

}  // namespace SettingsFile
