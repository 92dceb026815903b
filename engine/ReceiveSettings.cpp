/*
 * Reads the receiving side's keys through one helper that passes each key's default and range on;
 * the three counts use the field's own initial value as default.
 */
#include "engine/ReceiveSettings.h"

#include "support/SettingsFile.h"

namespace {

int32_t Number(const char* key, int32_t fallback, int32_t low, int32_t high, const std::string& path)
{
    // The casts lose nothing: every default and bound passed here is zero or more.
    return static_cast<int32_t>(SettingsFile::ReadNumber("Receive", key, static_cast<uint32_t>(fallback),
                                                         static_cast<uint32_t>(low), static_cast<uint32_t>(high),
                                                         path.c_str()));
}

}  // namespace

ReceiveSettings ReceiveSettings::Read(const std::string& path)
{
    ReceiveSettings settings;
    settings.Enabled = Number("Enabled", 0, 0, 1, path) == 1;
    // With receiving off the other keys are not read, and their fields keep their defaults.
    if (!settings.Enabled) return settings;
    settings.Reports = Number("Reports", 0, 0, 1, path) == 1;
    settings.PollSeconds = Number("PollSeconds", settings.PollSeconds, 1, 86400, path);
    settings.PartWaitSeconds = Number("PartWaitSeconds", settings.PartWaitSeconds, 0, 86400, path);
    settings.MaxWaiting = Number("MaxWaiting", settings.MaxWaiting, 1, 10000, path);
    return settings;
}
