#pragma once

#include <cstdint>
#include <string>

// SMS-SUBMIT PDU with an empty service-centre address and a UCS-2 payload.
// nationalMode 0 gives the address type A1 (national), any other value 91 (international).
// Returns false, leaving pdu untouched, on any failure (out of memory, a failed code-page
// conversion, a null text). Never throws.
bool EncodeSMS(const char* phone, const char* text, int32_t nationalMode, std::string& pdu);

// The destination address field, "%02X%s%s": the count of useful semi-octets (the digits
// after the leading "+" characters), the address type, the digits pairwise swapped with an
// "F" after an odd count.
std::string AddressField(const char* phone, int32_t nationalMode);

// Swaps the characters at 2k and 2k + 1; the text has an even length (a last odd
// character stays where it is).
std::string SwapDigitPairs(const std::string& text);

// The text's UTF-16 code units (through the system's ANSI code page), four upper-case
// hexadecimal digits each. Gives the empty text when the conversion fails; a null text
// counts as empty.
std::string TextToUCS2Hex(const char* text);

// As above, but tells a failed conversion (false, hex untouched) from an empty text.
bool TextToUCS2Hex(const char* text, std::string& hex);

// Code units as "%04X" each: exactly four upper-case digits, never sign-extended.
std::string UnitsToHex(const std::u16string& units);

// The length that AT+CMGS announces for a PDU: its octets without the service-centre length.
int CmgsLength(const std::string& pdu);
