#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The GSM 7-bit default alphabet and its extension table (3GPP TS 23.038): which characters
// a 7-bit message carries, and as which septets.
namespace GsmAlphabet {

// The septet before a character of the extension table.
constexpr uint8_t Escape = 0x1B;

// Septets of one character: 1 in the default alphabet, 2 (the escape and its septet) in the
// extension table, 0 when a 7-bit message cannot carry it.
int SeptetCount(char32_t character);

// The septets of a text of UTF-16 code units. False when a character has none; a surrogate
// (half of a character beyond U+FFFF) never has.
bool ToSeptets(const std::u16string& units, std::vector<uint8_t>& septets);

// The text of received septets as UTF-16 code units. The escape takes the septet after it
// from the extension table; one that the table lacks shows as its default character, and an
// escape with nothing after it (or before another escape) as a space, as a phone shows them.
std::u16string FromSeptets(const std::vector<uint8_t>& septets);

}  // namespace GsmAlphabet
