/*
 * Builds a UCS-2 PDU as hexadecimal text, two digits to an octet. EncodeSMS converts the text,
 * puts the address field and the octet count in front, and gives the result to the caller only
 * once it is complete. The helpers for addresses and code units produce digits too, so a length in
 * octets is half a string's size.
 */
#include "encoding/PduEncoder.h"

#include "encoding/AnsiCodePage.h"

#include <cstring>
#include <utility>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// As printf's "%0<width>X": at least width digits, more when the value needs them.
void AppendHex(std::string& out, unsigned long long value, std::size_t width)
{
    char digits[sizeof(value) * 2];
    std::size_t count = 0;
    // Digits come out lowest first, so the padding goes ahead of them and they are written
    // backwards: at width 2, 5 gives 05 and 300 gives 12C.
    do {
        digits[count++] = HexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (std::size_t i = count; i < width; ++i)
        out.push_back('0');
    while (count > 0)
        out.push_back(digits[--count]);
}

}  // namespace

// For +12345 the count is 5, the padded digits 12345F swap to 2143F5, and mode 1 gives 05912143F5.
// The phone must not be null.
std::string AddressField(const char* phone, int32_t nationalMode)
{
    while (*phone == '+')
        ++phone;
    std::string digits(phone);
    // Counted before the F is added, so that the filler is not taken for a digit.
    const std::size_t count = digits.size();
    if (count % 2 != 0)
        digits.push_back('F');

    std::string field;
    AppendHex(field, count, 2);
    field += nationalMode != 0 ? "91" : "A1";
    field += SwapDigitPairs(digits);
    return field;
}

std::string SwapDigitPairs(const std::string& text)
{
    std::string swapped(text);
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    return swapped;
}

std::string UnitsToHex(const std::u16string& units)
{
    std::string hex;
    hex.reserve(units.size() * 4);
    for (const char16_t unit : units) {
        const unsigned value = static_cast<unsigned>(unit) & 0xFFFFu;
        hex.push_back(HexDigits[(value >> 12) & 0xF]);
        hex.push_back(HexDigits[(value >> 8) & 0xF]);
        hex.push_back(HexDigits[(value >> 4) & 0xF]);
        hex.push_back(HexDigits[value & 0xF]);
    }
    return hex;
}

bool TextToUCS2Hex(const char* text, std::string& hex)
{
    if (text == nullptr)
        text = "";
    std::u16string units;
    if (!AnsiCodePage::ToUtf16(text, std::strlen(text), units))
        return false;
    hex = UnitsToHex(units);
    return true;
}

std::string TextToUCS2Hex(const char* text)
{
    std::string hex;
    TextToUCS2Hex(text, hex);
    return hex;
}

bool EncodeSMS(const char* phone, const char* text, int32_t nationalMode, std::string& pdu)
{
    if (phone == nullptr || text == nullptr)
        return false;
    try {
        std::string userData;
        if (!TextToUCS2Hex(text, userData))
            return false;

        // "001100%s000801%02X%s"
        std::string built = "001100";
        built += AddressField(phone, nationalMode);
        built += "000801";
        AppendHex(built, userData.size() / 2, 2);
        built += userData;

        pdu.swap(built);
        return true;
    } catch (...) {
        return false;
    }
}

// The leading 00 is the service-centre length, the one octet left out: a PDU of 32 digits has 16
// octets and gives 15.
int CmgsLength(const std::string& pdu)
{
    return static_cast<int>(pdu.size() / 2) - 1;
}
