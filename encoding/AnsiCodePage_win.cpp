#include "encoding/AnsiCodePage.h"

#include "encoding/Utf8Sequence.h"

#include <windows.h>

#include <climits>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 code units");

namespace {

enum class ByteRule { Single, DoubleByte, Utf8 };

// CP_ACP is fixed for the life of a process.
ByteRule RuleOfAnsiCodePage()
{
    static const ByteRule rule = [] {
        if (GetACP() == CP_UTF8)
            return ByteRule::Utf8;
        CPINFO info{};
        if (GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 2)
            return ByteRule::DoubleByte;
        return ByteRule::Single;
    }();
    return rule;
}

}  // namespace

namespace AnsiCodePage {

uint32_t Identifier() { return GetACP(); }

bool ToUtf16(const char* text, std::size_t length, std::u16string& units)
{
    if (length == 0) {
        units.clear();
        return true;
    }
    if (length > static_cast<std::size_t>(INT_MAX))
        return false;
    const int size = static_cast<int>(length);
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, size, nullptr, 0);
    if (needed <= 0)
        return false;
    std::u16string converted(static_cast<std::size_t>(needed), u'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, text, size,
                                            reinterpret_cast<wchar_t*>(&converted[0]), needed);
    if (written <= 0)
        return false;
    converted.resize(static_cast<std::size_t>(written));
    units.swap(converted);
    return true;
}

std::size_t CharLength(const char* text, std::size_t available)
{
    switch (RuleOfAnsiCodePage()) {
    case ByteRule::Utf8:
        return Utf8Sequence::At(text, available).Length;
    case ByteRule::DoubleByte:
        // A lead byte with nothing after it is a character of its own.
        if (available >= 2 && text[1] != '\0' && IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[0])))
            return 2;
        return 1;
    case ByteRule::Single:
        break;
    }
    return 1;
}

}  // namespace AnsiCodePage
