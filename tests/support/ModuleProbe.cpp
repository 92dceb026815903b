// A shared library that holds the support code, loaded by the tests as a host loads Morvik:
// it answers where it finds its own directory and its settings.
#include <cstring>
#include <string>

#include "support/SettingsFile.h"
#include "support/TraceLog.h"

// Without any export mark the linkers export every function of the library (mingw-w64
// exports all when nothing is marked).
#define PROBE_EXPORT extern "C"

namespace {

int CopyOut(const std::string& text, char* out, int capacity)
{
    if (capacity <= 0 || static_cast<int>(text.size()) >= capacity)
        return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

}  // namespace

PROBE_EXPORT int ProbeModuleDirectory(char* out, int capacity)
{
    return CopyOut(SettingsFile::ModuleDirectory(), out, capacity);
}

PROBE_EXPORT int ProbeSettingsPath(char* out, int capacity) { return CopyOut(SettingsFile::SettingsPath(), out, capacity); }

PROBE_EXPORT int ProbeLogPath(char* out, int capacity) { return CopyOut(SettingsFile::LogPath(), out, capacity); }

// An integer of the settings file beside the library.
PROBE_EXPORT int ProbeReadInt(const char* section, const char* key, int defaultValue)
{
    return SettingsFile::ReadInt(section, key, defaultValue, SettingsFile::SettingsPath().c_str());
}

// Lets the trace log read its settings beside the library and writes one line; 1 when the
// log is open.
PROBE_EXPORT int ProbeLog(const char* text)
{
    TraceLog& log = TraceLog::Instance();
    log.LoadSettings(SettingsFile::LogPath().c_str(), SettingsFile::SettingsPath().c_str());
    log.Print("%s", text);
    return log.IsOpen() ? 1 : 0;
}
