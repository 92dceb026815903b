#include "encoding/AnsiCodePage.h"

#include "encoding/Utf8Sequence.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 code units");

namespace {

enum class ByteRule { Single, DoubleByte, Utf8, Gb18030, Unusable };

constexpr UINT Gb18030 = 54936;

// Code pages with shift states (ISO-2022, HZ, UTF-7, the EBCDIC double-byte ones with
// SO/SI, ISCII): a byte means one thing or another by what came before it, so no piece can
// be cut from the middle of a text and converted alone.
bool HasShiftStates(UINT codePage)
{
    return (codePage >= 50220 && codePage <= 50229) || codePage == 52936 || codePage == 65000 ||
           (codePage >= 50930 && codePage <= 50939) || (codePage >= 57002 && codePage <= 57011);
}

ByteRule RuleOf(UINT codePage)
{
    const UINT actual = codePage == CP_ACP ? GetACP() : codePage;
    if (actual == CP_UTF8)
        return ByteRule::Utf8;
    if (actual == Gb18030)
        return ByteRule::Gb18030;
    if (HasShiftStates(actual))
        return ByteRule::Unusable;
    CPINFO info{};
    if (GetCPInfo(codePage, &info) && info.MaxCharSize == 2)
        return ByteRule::DoubleByte;
    // Characters of three or more bytes by a rule that is not known here.
    if (info.MaxCharSize > 2)
        return ByteRule::Unusable;
    return ByteRule::Single;
}

bool InRange(char c, unsigned low, unsigned high)
{
    const unsigned byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

// GB18030: ASCII alone; a lead byte 0x81-0xFE, then a trail byte 0x40-0x7E or 0x80-0xFE
// (two bytes), or a digit, a lead byte and a digit (four bytes).
std::size_t Gb18030Length(const char* text, std::size_t available)
{
    if (available < 2 || !InRange(text[0], 0x81, 0xFE))
        return 1;
    if (InRange(text[1], 0x40, 0x7E) || InRange(text[1], 0x80, 0xFE))
        return 2;
    if (available >= 4 && InRange(text[1], 0x30, 0x39) && InRange(text[2], 0x81, 0xFE) && InRange(text[3], 0x30, 0x39))
        return 4;
    return 1;
}

// The chosen code page (CP_ACP until one is chosen) and its rule, worked out at the first
// use; CP_ACP is fixed for the life of a process.
std::atomic<UINT> Chosen{CP_ACP};
std::atomic<int> ChosenRule{-1};

UINT CodePage() { return Chosen.load(); }

ByteRule Rule()
{
    int rule = ChosenRule.load();
    if (rule < 0) {
        rule = static_cast<int>(RuleOf(CodePage()));
        ChosenRule.store(rule);
    }
    return static_cast<ByteRule>(rule);
}

}  // namespace

namespace AnsiCodePage {

bool Select(uint32_t codePage)
{
    const UINT chosen = codePage == 0 ? CP_ACP : static_cast<UINT>(codePage);
    if (chosen != CP_ACP && !IsValidCodePage(chosen))
        return false;
    const ByteRule rule = RuleOf(chosen);
    if (chosen != CP_ACP && rule == ByteRule::Unusable)
        return false;
    ChosenRule.store(static_cast<int>(rule));
    Chosen.store(chosen);
    return true;
}

uint32_t Identifier() { return CodePage() == CP_ACP ? GetACP() : CodePage(); }

bool NeedsReplacement(const char* text, std::size_t length)
{
    if (length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return false;
    if (MultiByteToWideChar(CodePage(), MB_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0) != 0)
        return false;
    // Code pages that cannot check their bytes say so with another error.
    return GetLastError() == ERROR_NO_UNICODE_TRANSLATION;
}

bool ToUtf16(const char* text, std::size_t length, std::u16string& units)
{
    if (length == 0) {
        units.clear();
        return true;
    }
    if (length > static_cast<std::size_t>(INT_MAX))
        return false;
    const int size = static_cast<int>(length);
    const int needed = MultiByteToWideChar(CodePage(), 0, text, size, nullptr, 0);
    if (needed <= 0)
        return false;
    std::u16string converted(static_cast<std::size_t>(needed), u'\0');
    const int written = MultiByteToWideChar(CodePage(), 0, text, size,
                                            reinterpret_cast<wchar_t*>(&converted[0]), needed);
    if (written <= 0)
        return false;
    converted.resize(static_cast<std::size_t>(written));
    units.swap(converted);
    return true;
}

std::string FromUtf8(const char* utf8, std::size_t length, std::size_t& missing)
{
    if (Rule() == ByteRule::Utf8)
        return WellFormedUtf8(utf8, length, '?', missing);
    static const char Replacement[] = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(length);
    missing = 0;
    for (std::size_t at = 0; at < length;) {
        const Utf8Sequence step = Utf8Sequence::At(utf8 + at, length - at);
        const bool wellFormed = step.CodePoint != 0xFFFD ||
                                (step.Length == 3 && std::memcmp(utf8 + at, Replacement, 3) == 0);
        const std::u16string units = Utf8ToUtf16(utf8 + at, step.Length);
        at += step.Length;
        // One character at a time, and back again: one that comes back otherwise is missing
        // from the code page or became a look-alike ("best fit"), which would alter the text
        // unseen.
        char bytes[16];
        const int size = wellFormed ? WideCharToMultiByte(CodePage(), 0, reinterpret_cast<const wchar_t*>(units.data()),
                                                          static_cast<int>(units.size()), bytes, sizeof bytes, nullptr,
                                                          nullptr)
                                    : 0;
        wchar_t back[8];
        const int backSize = size > 0 ? MultiByteToWideChar(CodePage(), 0, bytes, size, back, 8) : 0;
        if (size > 0 && backSize == static_cast<int>(units.size()) &&
            std::equal(units.begin(), units.end(), back, [](char16_t a, wchar_t b) { return a == b; })) {
            text.append(bytes, static_cast<std::size_t>(size));
        } else {
            text.push_back('?');
            ++missing;
        }
    }
    return text;
}

std::size_t CharLength(const char* text, std::size_t available)
{
    switch (Rule()) {
    case ByteRule::Utf8:
        return Utf8Sequence::At(text, available).Length;
    case ByteRule::DoubleByte:
        // A lead byte with nothing after it is a character of its own.
        if (available >= 2 && text[1] != '\0' && IsDBCSLeadByteEx(CodePage(), static_cast<BYTE>(text[0])))
            return 2;
        return 1;
    case ByteRule::Gb18030:
        return Gb18030Length(text, available);
    case ByteRule::Single:
    case ByteRule::Unusable:
        break;
    }
    return 1;
}

}  // namespace AnsiCodePage
