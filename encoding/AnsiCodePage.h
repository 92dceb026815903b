#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The code page in which hosts hand over their texts. On Windows it is the system's ANSI code
// page (CP_ACP) unless another was chosen; on Linux texts are taken as UTF-8 (code page
// 65001), whatever the locale or the choice.
namespace AnsiCodePage {

// Chooses the code page of the texts for the whole process: 0 for the system's ANSI code
// page (the default), else one the system knows (65001 for UTF-8, 54936 for GB18030).
// False, and the choice unchanged, for one it does not know and for one that cannot be cut
// into pieces (shift states, or characters of three or more bytes by another rule than
// UTF-8's and GB18030's). Meant for the start, before texts are converted.
bool Select(uint32_t codePage);

// The code page's identifier (the chosen one or GetACP on Windows, 65001 on Linux).
uint32_t Identifier();

// True when the bytes do not all form characters of the code page, so that converting them
// puts replacement characters into the text.
bool NeedsReplacement(const char* text, std::size_t length);

// Converts length bytes to UTF-16 code units as the code page maps them; bytes that it
// leaves undefined or ill-formed become what the conversion makes of them (U+FFFD for
// UTF-8), never a failure. False only when the system conversion fails.
bool ToUtf16(const char* text, std::size_t length, std::u16string& units);

// Converts a UTF-8 text (of received messages) to the code page: a character that the code
// page lacks, or maps only to a look-alike, becomes '?', and so does an ill-formed stretch of
// bytes; missing counts them. Throws std::bad_alloc when memory runs out.
std::string FromUtf8(const char* utf8, std::size_t length, std::size_t& missing);

// Bytes of the character that starts at text: 1 up to available (at least 1). Bytes that
// form no character count one by one, or as the stretch the conversion replaces as one.
std::size_t CharLength(const char* text, std::size_t available);

}  // namespace AnsiCodePage
