/*
 * Turns one piece of a message into the hexadecimal digits of its PDU. A piece with the default
 * coding goes straight to EncodeSMS; any other is converted to UTF-16, put after its concatenation
 * header if it has one, and checked against the room of one SMS. The digits are gathered in a
 * local string, which replaces the caller's only when it is complete.
 */
#include "encoding/PartEncoder.h"

#include "encoding/AnsiCodePage.h"
#include "encoding/ConcatHeader.h"
#include "encoding/GsmAlphabet.h"
#include "encoding/PduEncoder.h"
#include "encoding/SeptetPacker.h"

#include <cstring>
#include <vector>

namespace {

// The same room counted two ways: 140 octets are 1120 bits, which is 160 septets of 7 bits.
constexpr std::size_t MaxUserDataOctets = 140;
constexpr std::size_t MaxSeptets = 160;

const char HexDigits[] = "0123456789ABCDEF";

void AppendOctet(std::string& out, std::size_t octet)
{
    out.push_back(HexDigits[(octet >> 4) & 0xF]);
    out.push_back(HexDigits[octet & 0xF]);
}

// The user data after the header and TP-UDL; false when it does not fit one SMS.
bool SevenBitUserData(const std::u16string& units, std::vector<uint8_t>& userData, std::size_t& length)
{
    std::vector<uint8_t> septets;
    if (!GsmAlphabet::ToSeptets(units, septets))
        return false;
    // Taken before the insert below changes the size. A header of 6 octets is 48 bits and takes up
    // 7 septets, so 153 septets of text bring the length to 160.
    const std::size_t header = userData.size();
    length = SeptetPacker::UserDataLength(header, septets.size());
    if (length > MaxSeptets)
        return false;
    const std::vector<uint8_t> packed = SeptetPacker::Pack(septets, SeptetPacker::FillBits(header));
    userData.insert(userData.end(), packed.begin(), packed.end());
    return true;
}

// Puts each unit high octet first, so 0x20AC becomes 20 AC. The length counts octets and includes
// the header: 6 octets and 67 units make 140.
bool Ucs2UserData(const std::u16string& units, std::vector<uint8_t>& userData, std::size_t& length)
{
    for (const char16_t unit : units) {
        userData.push_back(static_cast<uint8_t>(unit >> 8));
        userData.push_back(static_cast<uint8_t>(unit & 0xFF));
    }
    length = userData.size();
    return length <= MaxUserDataOctets;
}

}  // namespace

bool EncodePart(const char* phone, const char* text, const PartCoding& coding, int32_t nationalMode,
                std::string& pdu)
{
    if (!coding.SevenBit && !coding.Concatenated())
        return EncodeSMS(phone, text, nationalMode, pdu);
    if (phone == nullptr || text == nullptr)
        return false;
    try {
        std::u16string units;
        if (!AnsiCodePage::ToUtf16(text, std::strlen(text), units))
            return false;
        std::vector<uint8_t> userData;
        // Has to go in first: the functions below append the text to it and count it in the
        // length.
        if (coding.Concatenated())
            userData = ConcatHeader::Build(coding.Reference, coding.Count, coding.Number);
        std::size_t length = 0;
        const bool fits = coding.SevenBit ? SevenBitUserData(units, userData, length)
                                          : Ucs2UserData(units, userData, length);
        if (!fits)
            return false;

        // As EncodeSMS's "001100%s000801%02X%s", with TP-UDHI (40) in the first octet of a
        // part and data coding 00 for 7-bit.
        std::string built = coding.Concatenated() ? "005100" : "001100";
        built += AddressField(phone, nationalMode);
        built += coding.SevenBit ? "000001" : "000801";
        AppendOctet(built, length);
        for (const uint8_t octet : userData)
            AppendOctet(built, octet);
        pdu.swap(built);
        return true;
    } catch (...) {
        return false;
    }
}
