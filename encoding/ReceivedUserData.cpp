/*
 * Reads the user data of one message and turns it into UTF-16 code units. The data coding scheme
 * comes first, since it decides whether the length octet counts septets or octets; the octets are
 * then split into header and body, and the body is converted by its coding. The members are
 * assigned only at the end, so a failed read leaves them unchanged.
 */
#include "encoding/ReceivedUserData.h"

#include "encoding/GsmAlphabet.h"
#include "encoding/PduReader.h"
#include "encoding/SeptetPacker.h"

namespace {

constexpr std::size_t MaxSeptets = 160;
constexpr std::size_t MaxOctets = 140;
constexpr uint8_t Compressed = 0x20;

const char HexDigits[] = "0123456789ABCDEF";

TextCoding GeneralCoding(uint8_t scheme)
{
    // Bits 2 and 3 hold the coding: 0x08 gives 2, which is UCS-2.
    switch ((scheme >> 2) & 0x3) {
    case 1:
        return TextCoding::EightBit;
    case 2:
        return TextCoding::Ucs2;
    default:
        return TextCoding::SevenBit;  // 11 is reserved: read as the default alphabet
    }
}

// The coding of a data coding scheme; false, with the reason, for compressed text.
bool CodingOf(uint8_t scheme, TextCoding& coding, std::string& reason)
{
    // The high four bits select the group, and the other bits mean different things in each. Bit
    // 0x20 marks compression only in groups 0 to 7; in group 0xE it is just part of the group
    // number.
    switch (scheme >> 4) {
    case 0x0: case 0x1: case 0x2: case 0x3:  // general data coding
    case 0x4: case 0x5: case 0x6: case 0x7:  // the same, marked for automatic deletion
        if ((scheme & Compressed) != 0) {
            reason = "the text is compressed, which is not supported";
            return false;
        }
        coding = GeneralCoding(scheme);
        return true;
    case 0xE:  // message waiting, store, UCS-2
        coding = TextCoding::Ucs2;
        return true;
    case 0xF:  // data coding and message class
        coding = (scheme & 0x04) != 0 ? TextCoding::EightBit : TextCoding::SevenBit;
        return true;
    default:  // message waiting (discard, store) and the reserved groups: the default alphabet
        coding = TextCoding::SevenBit;
        return true;
    }
}

}  // namespace

bool ReceivedUserData::Read(PduReader& reader, uint8_t scheme, bool withHeader, std::string& reason)
{
    TextCoding coding = TextCoding::SevenBit;
    uint8_t length = 0;
    if (!CodingOf(scheme, coding, reason) || !reader.Octet("the user data length", length, reason))
        return false;
    const bool sevenBit = coding == TextCoding::SevenBit;
    // The limit depends on the unit: a length of 150 is accepted as septets but refused as octets.
    if (length > (sevenBit ? MaxSeptets : MaxOctets)) {
        reason = "the user data length " + std::to_string(length) + " exceeds one SMS";
        return false;
    }
    // Septets are rounded up to whole octets: 160 take 140 octets, and 10 take 77 / 8 = 9.
    const std::size_t octetCount = sevenBit ? (length * 7u + 7) / 8 : length;
    const uint8_t* octets = nullptr;
    if (!reader.Take("the user data", octetCount, octets, reason))
        return false;

    ConcatHeader::Element part;
    std::size_t headerOctets = 0;
    if (withHeader) {
        // The header's first octet gives its length without itself, so 5 means 6 octets. Without
        // any user data there is no octet to read; the 1 then fails the check below.
        headerOctets = octetCount == 0 ? 1 : 1u + octets[0];
        // The septet check keeps the subtraction below from wrapping around. Seven septets fill 7
        // octets, so a 7-octet header passes the first test, yet it takes 8 septets and is refused
        // by the second.
        if (headerOctets > octetCount || (sevenBit && SeptetPacker::UserDataLength(headerOctets, 0) > length)) {
            reason = "the user data header is longer than the user data";
            return false;
        }
        if (!ConcatHeader::Find(octets + 1, headerOctets - 1, part, reason))
            return false;
    }
    const uint8_t* body = octets + headerOctets;
    const std::size_t bodyOctets = octetCount - headerOctets;

    std::u16string units;
    switch (coding) {
    case TextCoding::SevenBit: {
        // The header and its fill bits count as septets of the length.
        const std::size_t septets = length - SeptetPacker::UserDataLength(headerOctets, 0);
        // With a length of 160 and a 6-octet header, the header and one fill bit take 7 septets,
        // which leaves 153 for the text.
        units = GsmAlphabet::FromSeptets(
            SeptetPacker::Unpack(body, bodyOctets, SeptetPacker::FillBits(headerOctets), septets));
        break;
    }
    case TextCoding::EightBit:
        for (std::size_t i = 0; i < bodyOctets; ++i) {
            units.push_back(static_cast<char16_t>(HexDigits[body[i] >> 4]));
            units.push_back(static_cast<char16_t>(HexDigits[body[i] & 0xF]));
        }
        break;
    case TextCoding::Ucs2:
        if (bodyOctets % 2 != 0) {
            reason = "the UCS-2 text has an odd number of octets";
            return false;
        }
        // The high octet comes first: 0x04 0x1F gives 0x041F. Surrogates are stored as they come,
        // paired or not.
        for (std::size_t i = 0; i < bodyOctets; i += 2)
            units.push_back(static_cast<char16_t>(body[i] << 8 | body[i + 1]));
        break;
    }
    Coding = coding;
    Part = part;
    Units.swap(units);
    return true;
}
