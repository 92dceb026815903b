#include "encoding/AnsiCodePage.h"

#include "encoding/Utf8Sequence.h"

namespace AnsiCodePage {

uint32_t Identifier() { return 65001; }

bool ToUtf16(const char* text, std::size_t length, std::u16string& units)
{
    units = Utf8ToUtf16(text, length);
    return true;
}

std::size_t CharLength(const char* text, std::size_t available)
{
    return Utf8Sequence::At(text, available).Length;
}

}  // namespace AnsiCodePage
