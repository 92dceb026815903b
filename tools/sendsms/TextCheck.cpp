/*
 * Explains two text troubles with the library's own encoding code, so the answers follow its
 * rules. Warning finds the first bytes that form no character of the code page, and Refusal
 * repeats the cut into parts to see whether the text is too long. An empty string means there is
 * nothing to tell.
 */
#include "TextCheck.h"

#include <cstdio>
#include <vector>

#include "encoding/AnsiCodePage.h"
#include "encoding/PartCutter.h"

namespace {

std::string CodePageName()
{
    const uint32_t codePage = AnsiCodePage::Identifier();
    return codePage == 65001 ? std::string("UTF-8") : "code page " + std::to_string(codePage);
}

}  // namespace

std::string TextCheck::Warning(const std::string& text)
{
    if (!AnsiCodePage::NeedsReplacement(text.data(), text.size())) return std::string();
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = AnsiCodePage::CharLength(text.data() + at, text.size() - at);
        // Steps by whole characters, so a valid multibyte one is not judged by its single bytes.
        // In UTF-8, "ab" followed by 0xFF stops at index 2 and is reported as position 3.
        if (AnsiCodePage::NeedsReplacement(text.data() + at, length)) break;
        at += length;
    }
    char byte[8] = "";
    // The guard keeps the read inside the text if the walk reached its end.
    if (at < text.size()) std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[at]));
    return "TEXT is not all " + CodePageName() + ": the byte " + byte + " at position " + std::to_string(at + 1) +
           " is not a character of it; the library sends a replacement character (U+FFFD) for what is not";
}

std::string TextCheck::Refusal(const std::string& text)
{
    // The library's own cut decides; with concatenation it refuses beyond the last part.
    TextSettings concatenated;
    concatenated.Concatenate = true;
    std::vector<MessagePart> parts;
    // A cut that succeeds means length was not the cause, so the caller has to word the refusal
    // itself. The parts are discarded.
    if (CutParts(text.c_str(), concatenated, parts)) return std::string();
    return "the text needs more than " + std::to_string(MaxParts) + " parts, more than one concatenated message "
           "holds ([Text] Concatenate=1): at most " + std::to_string(MaxParts * PartUnits) + " UCS-2 characters, or " +
           std::to_string(MaxParts * PartSeptets) + " of the GSM 7-bit alphabet with Alphabet=1; send it as several "
           "messages";
}
