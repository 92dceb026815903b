/*
 * Turns a refused send into one trace line and returns the 0 that the caller can pass straight on,
 * even when the line cannot be built.
 */
#include "engine/SendRefusal.h"

#include <cstdio>
#include <string>

#include "support/TraceLog.h"

namespace SendRefusal {

namespace {

constexpr size_t QuotedBytes = 64;

std::string Quoted(const char* phone)
{
    if (phone == nullptr) return "none";
    std::string quoted = "\"";
    size_t i = 0;
    for (; phone[i] != '\0' && i < QuotedBytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(phone[i]);
        // The byte is unsigned here, so 0xE9 prints as \xE9 and not as a sign-extended number.
        if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    quoted += '"';
    // The loop stopped at the limit, not at the NUL: 64 bytes get no dots, 65 do.
    if (phone[i] != '\0') quoted += "...";
    return quoted;
}

}  // namespace

int32_t Refuse(int32_t port, const char* phone, const std::string& reason)
{
    try {
        TraceLog::Instance().Print("SendSms port:%d phone:%s: refused, %s", static_cast<int>(port),
                                   Quoted(phone).c_str(), reason.c_str());
    } catch (...) {
        // Out of memory for the line: the refusal stands without it.
    }
    return 0;
}

}  // namespace SendRefusal
