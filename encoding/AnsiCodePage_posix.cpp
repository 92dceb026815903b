/*
 * Treats host texts as UTF-8 whatever code page is selected, passing them to the helpers of
 * Utf8Sequence.h; no state is kept, so calls may come in any order.
 */
#include "encoding/AnsiCodePage.h"

#include "encoding/Utf8Sequence.h"

namespace AnsiCodePage {

bool Select(uint32_t) { return true; }

uint32_t Identifier() { return 65001; }

bool NeedsReplacement(const char* text, std::size_t length)
{
    static const char Replacement[] = "\xEF\xBF\xBD";
    for (std::size_t at = 0; at < length;) {
        // Ill-formed bytes also come back as U+FFFD, so only the source bytes tell them from a
        // spelled EF BF BD; testing Length first keeps the reads at + 1 and + 2 within the text.
        const Utf8Sequence step = Utf8Sequence::At(text + at, length - at);
        // A U+FFFD that the text spells itself is a character like any other.
        if (step.CodePoint == 0xFFFD && !(step.Length == 3 && text[at] == Replacement[0] &&
                                          text[at + 1] == Replacement[1] && text[at + 2] == Replacement[2]))
            return true;
        at += step.Length;
    }
    return false;
}

bool ToUtf16(const char* text, std::size_t length, std::u16string& units)
{
    units = Utf8ToUtf16(text, length);
    return true;
}

std::string FromUtf8(const char* utf8, std::size_t length, std::size_t& missing)
{
    return WellFormedUtf8(utf8, length, '?', missing);
}

std::size_t CharLength(const char* text, std::size_t available)
{
    return Utf8Sequence::At(text, available).Length;
}

}  // namespace AnsiCodePage
