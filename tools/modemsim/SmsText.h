#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Turns the user data of a short message into UTF-8, and UTF-8 into user data.
namespace SmsText {

void AppendUtf8(std::string& out, uint32_t codePoint);

// Big-endian UTF-16 code units; a lone surrogate becomes U+FFFD.
std::string Ucs2ToUtf8(const uint8_t* data, size_t octets);

// Septets of the GSM 7-bit default alphabet packed into octets, with its extension table.
// firstSeptet skips the septets that a user-data header (and its fill bits) take.
std::string Gsm7ToUtf8(const uint8_t* data, size_t octets, size_t firstSeptet, size_t septets);

// The code points of a UTF-8 text; false when it is not valid UTF-8.
bool Utf8CodePoints(const std::string& text, std::vector<uint32_t>& out);

// One character in the GSM 7-bit default alphabet: one septet, or two (the escape 0x1B and
// the extension table's septet). Empty when the alphabet lacks the character.
std::vector<uint8_t> Gsm7Septets(uint32_t codePoint);

// One character as big-endian UTF-16 octets: two, or four for a surrogate pair.
std::vector<uint8_t> Utf16Octets(uint32_t codePoint);

}  // namespace SmsText
