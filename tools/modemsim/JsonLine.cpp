/*
 * Writes a flat JSON object piece by piece into body_, which starts as the opening brace. Each Add
 * calls Key for the separator and the quoted key, then appends its value; Text closes a copy, so
 * more keys can follow it. Keys are not checked for duplicates.
 */
#include "JsonLine.h"

#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    size_t n;
    unsigned long min;
    unsigned long cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the string is invalid, and the loop must not read past it.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Refuses overlong forms such as C0 80, which would decode to 0 although two bytes start at
    // 0x80, as well as surrogates and values beyond Unicode.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void AppendEscape(std::string& out, unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", code);
    out += buf;
}

}  // namespace

std::string JsonLine::Quote(const std::string& bytes) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t n = Utf8Length(bytes, i);
        // Only this one byte is consumed, so the next is judged afresh. A stray E9 becomes C3 A9.
        if (n == 0) {
            // Latin-1 reading of a stray byte: two UTF-8 bytes.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(bytes, i, n);
            i += n;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) AppendEscape(out, c);
            else out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

void JsonLine::Key(const char* key) {
    // A size of 1 means just the brace, so the first key gets no comma.
    if (body_.size() > 1) body_ += ',';
    body_ += Quote(key);
    body_ += ':';
}

JsonLine& JsonLine::Add(const char* key, const std::string& value) {
    Key(key);
    body_ += Quote(value);
    return *this;
}

// Without this overload a string literal would convert to bool and be written as true.
JsonLine& JsonLine::Add(const char* key, const char* value) { return Add(key, std::string(value)); }

JsonLine& JsonLine::Add(const char* key, long long value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Add(const char* key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}
