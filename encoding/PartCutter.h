#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "encoding/PartCoding.h"

// The choices of the settings file's [Text] section; the defaults are the library's classic
// pieces of at most 70 bytes, each a UCS-2 message of its own.
struct TextSettings {
    bool Concatenate = false;  // a text longer than one SMS goes as the parts of one message
    bool SevenBit = false;     // a text that the GSM 7-bit alphabet holds goes 7-bit
};

// One piece of a message: its bytes in the system's code page and how it is encoded.
struct MessagePart {
    std::string Text;
    PartCoding Coding;
};

// What one SMS holds: septets of 7-bit text, or UTF-16 code units of UCS-2 text; a part of a
// concatenated message gives up 6 octets to its header.
constexpr std::size_t SingleSeptets = 160;
constexpr std::size_t PartSeptets = 153;
constexpr std::size_t SingleUnits = 70;
constexpr std::size_t PartUnits = 67;
constexpr std::size_t MaxParts = 255;

// Cuts a message text into the pieces that are queued, one SMS each.
// - Default settings, or 7-bit chosen for a text that the alphabet does not hold without
//   concatenation: CutMessage's pieces of at most 70 bytes, default coding.
// - A text that fits one SMS (160 septets, 70 code units): one piece, no header.
// - Longer, concatenated: parts of at most 153 septets or 67 code units, numbered 1 to the
//   count; the caller sets the reference. False, parts untouched, beyond 255 parts.
// - Longer, 7-bit, not concatenated: pieces of at most 160 septets, each a message of its
//   own.
// Cuts fall between characters of the code page: an extension character stays with its
// escape, a surrogate pair stays whole. A null or empty text gives no piece. Throws
// std::bad_alloc when memory runs out.
bool CutParts(const char* text, const TextSettings& settings, std::vector<MessagePart>& parts);
