#include "engine/ReceiveSettings.h"

#include <cstdlib>

#include "support/SettingsFile.h"
#include "support/TraceLog.h"

namespace {

// The key's value when it is decimal digits within low to high; else the default, with a
// trace line for a value that is there but bad.
int32_t StrictInt(const char* key, int32_t fallback, int32_t low, int32_t high, const std::string& path)
{
    std::string text = SettingsFile::ReadText("Receive", key, "", path.c_str());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (text.empty()) return fallback;
    bool digits = text.size() <= 9;
    for (const char c : text) digits = digits && c >= '0' && c <= '9';
    const long value = digits ? std::strtol(text.c_str(), nullptr, 10) : -1;
    if (!digits || value < low || value > high) {
        TraceLog::Instance().Print("[Receive] %s=%s is not a number from %d to %d: %d holds", key, text.c_str(),
                                   static_cast<int>(low), static_cast<int>(high), static_cast<int>(fallback));
        return fallback;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

ReceiveSettings ReceiveSettings::Read(const std::string& path)
{
    ReceiveSettings settings;
    settings.Enabled = StrictInt("Enabled", 0, 0, 1, path) == 1;
    if (!settings.Enabled) return settings;
    settings.Reports = StrictInt("Reports", 0, 0, 1, path) == 1;
    settings.PollSeconds = StrictInt("PollSeconds", settings.PollSeconds, 1, 86400, path);
    settings.PartWaitSeconds = StrictInt("PartWaitSeconds", settings.PartWaitSeconds, 0, 86400, path);
    settings.MaxWaiting = StrictInt("MaxWaiting", settings.MaxWaiting, 1, 10000, path);
    return settings;
}
