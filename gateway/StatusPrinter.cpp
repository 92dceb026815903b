/*
 * Turns status lines into text, either a padded table with a header or one JSON object per line.
 * FormatStatus builds both; PortState makes the table's last column and JsonText quotes the JSON
 * strings. An empty gateway and a negative port mean none, shown as - in the table and as null in
 * JSON.
 */
#include "StatusPrinter.h"

#include <cstdio>

namespace {

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string PortState(const StatusLine& l)
{
    std::string state;
    if (l.Alive) state = *l.Alive ? "running" : "stopped";
    if (!l.State) return state;
    const PortReport& p = *l.State;
    // Rounded up to whole seconds, so a rest of 1500 ms shows as 2 s and one of 1 ms does not show
    // as 0.
    if (!p.Working && p.RestMs > 0) state += ", resting " + std::to_string((p.RestMs + 999) / 1000) + " s: " + p.Why;
    if (p.Registered) state += ", registered " + std::to_string(*p.Registered);
    if (p.Signal) state += ", signal " + std::to_string(*p.Signal);
    if (p.Network && !p.Network->empty()) state += ", " + *p.Network;
    return state;
}

} // namespace

std::string FormatStatus(const std::vector<StatusLine>& lines, bool json)
{
    std::string out;
    if (!json) {
        char row[256];
        std::snprintf(row, sizeof row, "%-16s %4s %7s %7s %7s %7s %7s %7s  %s\n", "gateway", "port", "queued",
                      "sending", "sent", "failed", "refused", "unknown", "state");
        out += row;
        for (const StatusLine& l : lines) {
            // snprintf cuts off what does not fit in row, so a very long gateway name can cost
            // later columns. The state is added outside row and keeps its full length.
            std::snprintf(row, sizeof row, "%-16s %4s %7lld %7lld %7lld %7lld %7lld %7lld  ",
                          l.Gateway.empty() ? "-" : l.Gateway.c_str(),
                          l.Port < 0 ? "-" : std::to_string(l.Port).c_str(), static_cast<long long>(l.Queued),
                          static_cast<long long>(l.Sending), static_cast<long long>(l.Sent),
                          static_cast<long long>(l.Failed), static_cast<long long>(l.Refused),
                          static_cast<long long>(l.Unknown));
            out += row + PortState(l) + "\n";
        }
        return out;
    }
    for (const StatusLine& l : lines) {
        out += "{\"gateway\":" + (l.Gateway.empty() ? std::string("null") : JsonText(l.Gateway)) +
               ",\"port\":" + (l.Port < 0 ? std::string("null") : std::to_string(l.Port)) +
               ",\"queued\":" + std::to_string(l.Queued) + ",\"sending\":" + std::to_string(l.Sending) +
               ",\"sent\":" + std::to_string(l.Sent) + ",\"failed\":" + std::to_string(l.Failed) +
               ",\"refused\":" + std::to_string(l.Refused) + ",\"unknown\":" + std::to_string(l.Unknown);
        // Keys with nothing known are left out, so a script must expect them to be missing. The
        // rest is given in exact milliseconds, unlike in the table.
        if (l.Alive) out += std::string(",\"running\":") + (*l.Alive ? "true" : "false");
        if (l.State) {
            const PortReport& p = *l.State;
            out += std::string(",\"working\":") + (p.Working ? "true" : "false");
            if (!p.Working && p.RestMs > 0)
                out += ",\"resting_ms\":" + std::to_string(p.RestMs) + ",\"why\":" + JsonText(p.Why);
            if (p.Registered) out += ",\"registered\":" + std::to_string(*p.Registered);
            if (p.Signal) out += ",\"signal\":" + std::to_string(*p.Signal);
            if (p.Network) out += ",\"network\":" + JsonText(*p.Network);
        }
        out += "}\n";
    }
    return out;
}
