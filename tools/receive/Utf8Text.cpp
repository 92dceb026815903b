/*
 * Returns text as UTF-8: what is already valid, plain ASCII included, stays unchanged, and
 * anything else is converted by FromCodePage.
 */
#include "Utf8Text.h"

std::string Utf8Text::From(const std::string& text) { return IsValid(text) ? text : FromCodePage(text); }

bool Utf8Text::IsValid(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t follow = 0;
        unsigned long code = lead;
        // The lead byte gives the number of bytes that follow and the top bits of the code. A
        // stray 0x80 to 0xBF, 0xC0, 0xC1 and everything from 0xF5 up match no range and are
        // refused.
        if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            code = lead & 0x07;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            code = lead & 0x1F;
        } else if (lead >= 0x80) {
            return false;
        }
        for (size_t k = 1; k <= follow; ++k) {
            if (i + k >= text.size()) return false;
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
        if ((follow == 2 && code < 0x800) || (follow == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}
