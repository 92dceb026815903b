#include "encoding/GsmAlphabet.h"

#include <iterator>

namespace GsmAlphabet {

namespace {

// The default alphabet by septet; the escape's place holds no character.
constexpr char32_t NoCharacter = 0xFFFFFFFF;
constexpr char32_t Default[128] = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC,
    0x00F2, 0x00C7, 0x000A, 0x00D8, 0x00F8, 0x000D, 0x00C5, 0x00E5,
    0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8,
    0x03A3, 0x0398, 0x039E, NoCharacter, 0x00C6, 0x00E6, 0x00DF, 0x00C9,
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

struct ExtensionEntry {
    uint8_t Septet;
    char32_t Character;
};

// The extension table: each is sent as the escape and then its septet.
constexpr ExtensionEntry Extension[] = {
    {0x0A, 0x000C}, {0x14, U'^'}, {0x28, U'{'}, {0x29, U'}'}, {0x2F, U'\\'},
    {0x3C, U'['},   {0x3D, U'~'}, {0x3E, U']'}, {0x40, U'|'}, {0x65, 0x20AC},
};

// 1 or 2 septets with the last in septet, or 0 when the character has none. A linear
// search: a message has at most a few ten thousand characters, and a modem takes seconds for
// each of its SMS.
int Find(char32_t character, uint8_t& septet)
{
    for (uint8_t i = 0; i < std::size(Default); ++i) {
        if (Default[i] == character) {
            septet = i;
            return 1;
        }
    }
    for (const ExtensionEntry& entry : Extension) {
        if (entry.Character == character) {
            septet = entry.Septet;
            return 2;
        }
    }
    return 0;
}

// The character of a septet other than the escape.
char16_t DefaultCharacter(uint8_t septet) { return static_cast<char16_t>(Default[septet & 0x7F]); }

}  // namespace

int SeptetCount(char32_t character)
{
    uint8_t septet = 0;
    return Find(character, septet);
}

bool ToSeptets(const std::u16string& units, std::vector<uint8_t>& septets)
{
    std::vector<uint8_t> converted;
    converted.reserve(units.size());
    for (const char16_t unit : units) {
        uint8_t septet = 0;
        const int count = Find(unit, septet);
        if (count == 0)
            return false;
        if (count == 2)
            converted.push_back(Escape);
        converted.push_back(septet);
    }
    septets.swap(converted);
    return true;
}

std::u16string FromSeptets(const std::vector<uint8_t>& septets)
{
    std::u16string units;
    units.reserve(septets.size());
    for (std::size_t i = 0; i < septets.size(); ++i) {
        if (septets[i] != Escape) {
            units.push_back(DefaultCharacter(septets[i]));
            continue;
        }
        if (i + 1 == septets.size() || septets[i + 1] == Escape) {
            units.push_back(u' ');
            ++i;
            continue;
        }
        const uint8_t next = septets[++i];
        char16_t character = DefaultCharacter(next);
        for (const ExtensionEntry& entry : Extension) {
            if (entry.Septet == next)
                character = static_cast<char16_t>(entry.Character);
        }
        units.push_back(character);
    }
    return units;
}

}  // namespace GsmAlphabet
