/*
 * Fills GatewaySettings from the parsed ini file. A missing key leaves the default in place, while
 * a malformed number or port list ends in false with a text naming key and value. Without a Ports
 * key, the ports come from the com entries of the Devices section.
 */
#include "GatewaySettings.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

// Limits are in the file's unit and checked before scaling: RetryPause=45 with scale 1000 stores
// 45000. Trailing characters such as "45s" are refused, and a number too long for strtoll
// saturates and so falls outside the range.
bool Integer(const IniFile& ini, const char* key, int64_t low, int64_t high, int64_t scale, int64_t& value,
             std::string& error)
{
    const auto text = ini.Get("Gateway", key);
    if (!text) return true;
    char* end = nullptr;
    const long long number = std::strtoll(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || number < low || number > high) {
        error = std::string("[Gateway] ") + key + "=" + *text + ": not a number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    value = number * scale;
    return true;
}

} // namespace

// "5,0,5" gives 5 and 0: order is kept and duplicates are dropped. An empty item, as in "0,,1",
// fails the whole list. On false, ports may hold the items read so far.
bool ParsePorts(const std::string& text, std::vector<int>& ports)
{
    ports.clear();
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        char* end = nullptr;
        const long port = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || port < 0 || port > 31) return false;
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(static_cast<int>(port));
    }
    return !ports.empty();
}

bool ReadGatewaySettings(const IniFile& ini, GatewaySettings& s, std::string& error)
{
    if (auto database = ini.Get("Gateway", "Database")) s.Database = *database;
    if (auto name = ini.Get("Gateway", "Name")) s.Name = *name;
    if (auto ports = ini.Get("Gateway", "Ports")) {
        if (!ParsePorts(*ports, s.Ports)) {
            error = "[Gateway] Ports=" + *ports + ": not a list of ports 0 to 31";
            return false;
        }
    } else {
        for (const auto& [key, value] : ini.Section("Devices")) {
            // IniFile lowercases keys, so COM3 matches too; an entry without a value maps nothing.
            if (key.rfind("com", 0) != 0 || value.empty()) continue;
            char* end = nullptr;
            const long com = std::strtol(key.c_str() + 3, &end, 10);
            // Com numbers start at 1 and ports at 0: com3 is port 2, com32 is port 31.
            if (*end == '\0' && com >= 1 && com <= 32) s.Ports.push_back(static_cast<int>(com - 1));
        }
        // The map orders keys as text, com10 before com2.
        std::sort(s.Ports.begin(), s.Ports.end());
    }
    // Integer writes int64_t, so the narrower fields pass through locals that start from their
    // defaults.
    int64_t prefetch = s.Prefetch, attempts = s.MaxAttempts, resend = 0;
    // The chain stops at the first bad value, which is the one error names; settings read before
    // it are already stored.
    const bool ok = Integer(ini, "Prefetch", 0, 100, 1, prefetch, error) &&
                    Integer(ini, "MaxAttempts", 1, 100, 1, attempts, error) &&
                    Integer(ini, "RetryPause", 0, 86400, 1000, s.RetryPauseMs, error) &&
                    Integer(ini, "RestSeconds", 0, 86400, 1000, s.RestMs, error) &&
                    Integer(ini, "LeaseSeconds", 2, 86400, 1000, s.LeaseMs, error) &&
                    Integer(ini, "StopSeconds", 0, 600, 1000, s.StopMs, error) &&
                    Integer(ini, "PollMs", 1, 10000, 1, s.PollMs, error) &&
                    Integer(ini, "PortStateSeconds", 1, 86400, 1000, s.PortStateMs, error) &&
                    Integer(ini, "ReconnectMs", 10, 600000, 1, s.ReconnectMs, error) &&
                    Integer(ini, "StatementSeconds", 1, 3600, 1000, s.StatementMs, error) &&
                    Integer(ini, "ResendUnknown", 0, 1, 1, resend, error);
    s.Prefetch = static_cast<int>(prefetch);
    s.MaxAttempts = static_cast<int>(attempts);
    s.ResendUnknown = resend != 0;
    // Compared as text with fallbacks "1" and "0", so both keys must be present for the fast
    // engine.
    s.FastEngine = ini.Get("Engine", "Pacing").value_or("1") == "0" && ini.Get("Engine", "WorkerPerPort").value_or("0") == "1";
    s.Receiving = ini.Get("Receive", "Enabled").value_or("0") == "1";
    s.Reports = s.Receiving && ini.Get("Receive", "Reports").value_or("0") == "1";
    return ok;
}
