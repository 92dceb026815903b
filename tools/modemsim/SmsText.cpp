/*
 * Converts between UTF-8 and the two encodings of message text, packed 7-bit characters and
 * big-endian 16-bit units. Decoding goes through Unicode code points, which AppendUtf8 writes out.
 * For encoding, Utf8CodePoints checks and splits the text, and the result can go character by
 * character to Gsm7Septets or Utf16Octets. The functions share only constant tables and keep no
 * state between calls.
 */
#include "SmsText.h"

namespace SmsText {

namespace {

// 3GPP TS 23.038 default alphabet.
const uint16_t kGsm7[128] = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC,
    0x00F2, 0x00C7, 0x000A, 0x00D8, 0x00F8, 0x000D, 0x00C5, 0x00E5,
    0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8,
    0x03A3, 0x0398, 0x039E, 0x00A0, 0x00C6, 0x00E6, 0x00DF, 0x00C9,
    0x0020, 0x0021, 0x0022, 0x0023, 0x00A4, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x00A1, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7,
    0x00BF, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0,
};

uint32_t Gsm7Extension(uint8_t septet) {
    switch (septet) {
    case 0x0A: return 0x000C;
    case 0x14: return '^';
    case 0x28: return '{';
    case 0x29: return '}';
    case 0x2F: return '\\';
    case 0x3C: return '[';
    case 0x3D: return '~';
    case 0x3E: return ']';
    case 0x40: return '|';
    case 0x65: return 0x20AC;
    default: return kGsm7[septet];  // an unknown escape shows the base character
    }
}

}  // namespace

// Does not check cp, so callers must pass a valid code point. Example: 0x20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Ucs2ToUtf8(const uint8_t* data, size_t octets) {
    std::string out;
    // An odd octet at the end is ignored.
    for (size_t i = 0; i + 1 < octets; i += 2) {
        uint32_t unit = (static_cast<uint32_t>(data[i]) << 8) | data[i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < octets) {
            uint32_t low = (static_cast<uint32_t>(data[i + 2]) << 8) | data[i + 3];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step of 2 skips the low half.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        AppendUtf8(out, unit);
    }
    return out;
}

std::string Gsm7ToUtf8(const uint8_t* data, size_t octets, size_t firstSeptet, size_t septets) {
    std::string out;
    bool escape = false;
    // septets counts from the start of the data, header included, so it is the end index and not a
    // length after firstSeptet.
    for (size_t i = firstSeptet; i < septets; ++i) {
        size_t bit = i * 7;
        size_t at = bit / 8;
        unsigned shift = bit % 8;
        if (at >= octets) break;
        unsigned value = data[at] >> shift;
        // A septet starting at bit 0 or 1 lies within one octet; others take their upper bits from
        // the next. In E8 32, septet 1 has shift 7: 1 | (0x32 << 1) gives 0x65, "e".
        if (shift > 1 && at + 1 < octets) value |= static_cast<unsigned>(data[at + 1]) << (8 - shift);
        uint8_t septet = value & 0x7F;
        if (escape) {
            AppendUtf8(out, Gsm7Extension(septet));
            escape = false;
        } else if (septet == 0x1B) {
            escape = true;
        } else {
            AppendUtf8(out, kGsm7[septet]);
        }
    }
    return out;
}

// On failure, out may still hold the code points read before the bad byte.
bool Utf8CodePoints(const std::string& text, std::vector<uint32_t>& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n;
        uint32_t cp;
        uint32_t min;
        if (c < 0x80) { n = 1; cp = c; min = 0; }
        else if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; min = 0x10000; }
        else return false;
        if (i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += n;
    }
    return true;
}

std::vector<uint8_t> Gsm7Septets(uint32_t codePoint) {
    // 0x1B is left out because its table entry is U+00A0, which would otherwise be encoded as a
    // bare escape.
    for (uint8_t s = 0; s < 128; ++s)
        if (s != 0x1B && kGsm7[s] == codePoint) return {s};
    // Must match the cases in Gsm7Extension; a code missing here could be decoded but never
    // encoded.
    static const uint8_t kExtension[] = {0x0A, 0x14, 0x28, 0x29, 0x2F, 0x3C, 0x3D, 0x3E, 0x40, 0x65};
    for (uint8_t s : kExtension)
        if (Gsm7Extension(s) == codePoint) return {0x1B, s};
    return {};
}

std::vector<uint8_t> Utf16Octets(uint32_t cp) {
    if (cp < 0x10000) return {static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
    // Example: 0x1F600 leaves 0xF600, which splits into D83D and DE00.
    const uint32_t v = cp - 0x10000;
    const uint32_t high = 0xD800 + (v >> 10), low = 0xDC00 + (v & 0x3FF);
    return {static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high), static_cast<uint8_t>(low >> 8),
            static_cast<uint8_t>(low)};
}

}  // namespace SmsText
