#pragma once

#include <cstddef>
#include <string>

// One step of a UTF-8 decoder: a well-formed character, or the longest ill-formed stretch
// that a decoder replaces by one U+FFFD (the longest start of a valid sequence, at least one
// byte). Converting and cutting use the same steps, so a cut never splits a character and
// never changes how the bytes on either side decode.
struct Utf8Sequence {
    std::size_t Length;   // bytes, 1 to 4, never more than were available
    char32_t CodePoint;   // U+FFFD for an ill-formed stretch

    // The step that starts at text; available is at least 1.
    static Utf8Sequence At(const char* text, std::size_t available);
};

// Appends the UTF-8 bytes of a character; one beyond U+10FFFF or a surrogate as U+FFFD.
void AppendUtf8(std::string& text, char32_t character);

// The UTF-8 text of UTF-16 code units: a surrogate pair is one character, a surrogate
// without its other half U+FFFD. Never fails (but for memory).
std::string Utf16ToUtf8(const std::u16string& units);

// The UTF-8 text with every ill-formed stretch (as Utf8Sequence steps) replaced by
// replacement; replaced counts them.
std::string WellFormedUtf8(const char* text, std::size_t length, char replacement, std::size_t& replaced);

// The UTF-16 code units of a UTF-8 text: ill-formed bytes become U+FFFD, characters beyond
// U+FFFF surrogate pairs. Never fails (but for memory).
std::u16string Utf8ToUtf16(const char* text, std::size_t length);
