/*
 * Converts text between UTF-8 and UTF-16 and replaces ill-formed stretches. Utf8Sequence::At
 * decodes one step, and the functions that read UTF-8 walk through a text by its Length, which is
 * at least 1, so their loops end. In the other direction Utf16ToUtf8 joins surrogate pairs and
 * leaves the encoding to AppendUtf8.
 */
#include "encoding/Utf8Sequence.h"

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

}  // namespace

Utf8Sequence Utf8Sequence::At(const char* text, std::size_t available)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Read without a look at available, so a caller must have at least one byte left.
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return {1, lead};

    std::size_t length;
    char32_t value;
    // The allowed range of the second byte rules out overlong forms, surrogates and
    // values beyond U+10FFFF; later bytes are plain continuation bytes.
    unsigned char low = 0x80, high = 0xBF;
    // The leads 0xC0 and 0xC1 could only begin overlong forms. They end in the last branch, like a
    // stray continuation byte or a lead above 0xF4, as a stretch of one byte.
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
        value = lead & 0x1F;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {1, Replacement};
    }

    for (std::size_t i = 1; i < length; ++i) {
        // Here i is the number of bytes accepted so far, and the offending byte isn't among them.
        // E2 82 41 gives a stretch of 2, and the next step starts at 41 and reads it as "A".
        if (i >= available || !InRange(bytes[i], low, high))
            return {i, Replacement};
        // Each later byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (bytes[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {length, value};
}

void AppendUtf8(std::string& text, char32_t character)
{
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        character = Replacement;
    if (character < 0x80) {
        text.push_back(static_cast<char>(character));
    } else if (character < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (character >> 6)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (character >> 12)));
        text.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        // U+1F600 becomes F0 9F 98 80.
        text.push_back(static_cast<char>(0xF0 | (character >> 18)));
        text.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
}

std::string Utf16ToUtf8(const std::u16string& units)
{
    std::string text;
    // Only a starting size: one unit can need three bytes, and the string then grows.
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The low half is then skipped, or
            // it would be appended again as U+FFFD.
            AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(text, unit);
        }
    }
    return text;
}

std::string WellFormedUtf8(const char* text, std::size_t length, char replacement, std::size_t& replaced)
{
    static const char Spelled[] = "\xEF\xBF\xBD";
    std::string checked;
    checked.reserve(length);
    replaced = 0;
    for (std::size_t at = 0; at < length;) {
        // At gives U+FFFD both for a broken stretch and for the character itself, so the bytes
        // decide. The length is tested first, which keeps the reads of the next two bytes within
        // the text.
        const Utf8Sequence step = Utf8Sequence::At(text + at, length - at);
        // A U+FFFD that the text spells itself is a character like any other.
        if (step.CodePoint == Replacement && !(step.Length == 3 && text[at] == Spelled[0] &&
                                               text[at + 1] == Spelled[1] && text[at + 2] == Spelled[2])) {
            // One replacement stands for the whole stretch, so the result can be shorter than the
            // text.
            checked.push_back(replacement);
            ++replaced;
        } else {
            checked.append(text + at, step.Length);
        }
        at += step.Length;
    }
    return checked;
}

std::u16string Utf8ToUtf16(const char* text, std::size_t length)
{
    std::u16string units;
    // Enough for any text: a step of one to three bytes gives one unit, and one of four bytes
    // gives two.
    units.reserve(length);
    std::size_t pos = 0;
    while (pos < length) {
        const Utf8Sequence step = Utf8Sequence::At(text + pos, length - pos);
        pos += step.Length;
        if (step.CodePoint > 0xFFFF) {
            // The reverse of the joining in Utf16ToUtf8: U+1F600 leaves 0xF600, whose upper part
            // 0x3D gives D83D and whose low ten bits 0x200 give DE00.
            const char32_t v = step.CodePoint - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            // This can't be a lone surrogate, since At turns the bytes of one into U+FFFD.
            units.push_back(static_cast<char16_t>(step.CodePoint));
        }
    }
    return units;
}
