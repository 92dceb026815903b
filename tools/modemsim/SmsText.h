#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Turns the user data of a short message into UTF-8.
namespace SmsText {

void AppendUtf8(std::string& out, uint32_t codePoint);

// Big-endian UTF-16 code units; a lone surrogate becomes U+FFFD.
std::string Ucs2ToUtf8(const uint8_t* data, size_t octets);

// Septets of the GSM 7-bit default alphabet packed into octets, with its extension table.
// firstSeptet skips the septets that a user-data header (and its fill bits) take.
std::string Gsm7ToUtf8(const uint8_t* data, size_t octets, size_t firstSeptet, size_t septets);

}  // namespace SmsText
