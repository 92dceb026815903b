#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The system's ANSI code page, in which hosts hand over their texts. On Windows it is
// CP_ACP; on Linux texts are taken as UTF-8 (code page 65001), whatever the locale.
namespace AnsiCodePage {

// The code page's identifier (GetACP on Windows, 65001 on Linux).
uint32_t Identifier();

// Converts length bytes to UTF-16 code units as the code page maps them; bytes that it
// leaves undefined or ill-formed become what the conversion makes of them (U+FFFD for
// UTF-8), never a failure. False only when the system conversion fails.
bool ToUtf16(const char* text, std::size_t length, std::u16string& units);

// Bytes of the character that starts at text: 1 up to available (at least 1). Bytes that
// form no character count one by one, or as the stretch the conversion replaces as one.
std::size_t CharLength(const char* text, std::size_t available);

}  // namespace AnsiCodePage
