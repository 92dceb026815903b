/*
 * Checks the seven octets of a time stamp and writes them as text. No length is passed, so the
 * caller must supply all seven. The text is built apart and swapped in at the end, so a failure
 * leaves the caller's string unchanged.
 */
#include "encoding/ServiceTimeStamp.h"

namespace ServiceTimeStamp {

namespace {

constexpr uint8_t ZoneSign = 0x08;

struct Range {
    const char* Name;
    unsigned Low;
    unsigned High;
};

constexpr Range Fields[6] = {
    {"year", 0, 99}, {"month", 1, 12}, {"day", 1, 31}, {"hour", 0, 23}, {"minute", 0, 59}, {"second", 0, 59},
};

void AppendTwoDigits(std::string& text, unsigned value)
{
    text.push_back(static_cast<char>('0' + value / 10));
    text.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

bool Decode(const uint8_t* octets, const char* field, std::string& text, std::string& reason)
{
    unsigned values[6];
    for (int i = 0; i < 6; ++i) {
        // The low semi-octet is the tens digit: 0x21 is 12. The digits need their own check,
        // because 0xA1 would give 1 * 10 + 10 = 20, a valid minute by range alone.
        const unsigned tens = octets[i] & 0xF;
        const unsigned units = octets[i] >> 4;
        values[i] = tens * 10 + units;
        if (tens > 9 || units > 9 || values[i] < Fields[i].Low || values[i] > Fields[i].High) {
            reason = std::string(field) + " has no valid " + Fields[i].Name;
            return false;
        }
    }
    // Bit 3 is the sign, which leaves three bits for the tens.
    const unsigned zoneTens = octets[6] & 0x7;
    const unsigned zoneUnits = octets[6] >> 4;
    if (zoneUnits > 9) {
        reason = std::string(field) + " has no valid zone";
        return false;
    }
    const unsigned quarters = zoneTens * 10 + zoneUnits;

    std::string built = "20";
    AppendTwoDigits(built, values[0]);
    const char separators[] = "--T::";
    for (int i = 1; i < 6; ++i) {
        built.push_back(separators[i - 1]);
        AppendTwoDigits(built, values[i]);
    }
    // A zone of zero is written with "+" whatever its sign bit. 0x69 has the sign set and 16
    // quarters, so it gives "-04:00"; 0x22 has 22 quarters and gives "+05:30".
    built.push_back((octets[6] & ZoneSign) != 0 && quarters != 0 ? '-' : '+');
    AppendTwoDigits(built, quarters / 4);
    built.push_back(':');
    AppendTwoDigits(built, quarters % 4 * 15);
    text.swap(built);
    return true;
}

}  // namespace ServiceTimeStamp
