#include "encoding/PartCutter.h"

#include "encoding/AnsiCodePage.h"
#include "encoding/GsmAlphabet.h"
#include "encoding/MessageCutter.h"

#include <cstring>

namespace {

// One character of the code page, converted by itself as the part that holds it will be.
struct Character {
    std::size_t Bytes = 1;
    std::size_t Units = 0;
    std::size_t Septets = 0;  // 0: not in the 7-bit alphabet
};

Character CharacterAt(const char* text, std::size_t left, std::u16string& units)
{
    Character character;
    character.Bytes = AnsiCodePage::CharLength(text, left);
    // A conversion that fails counts as one unit outside the alphabet; the encoding of the
    // piece then fails as it does in the classic pieces.
    if (!AnsiCodePage::ToUtf16(text, character.Bytes, units) || units.empty()) {
        character.Units = 1;
        return character;
    }
    character.Units = units.size();
    for (const char16_t unit : units) {
        const int septets = GsmAlphabet::SeptetCount(unit);
        if (septets == 0) {
            character.Septets = 0;
            break;
        }
        character.Septets += static_cast<std::size_t>(septets);
    }
    return character;
}

struct Measure {
    std::size_t Units = 0;
    std::size_t Septets = 0;
    bool SevenBit = true;
};

// Stops early once the text holds more than unitLimit code units (0: no limit).
Measure MeasureText(const char* text, std::size_t length, std::size_t unitLimit)
{
    Measure measure;
    std::u16string units;
    for (std::size_t at = 0; at < length && (unitLimit == 0 || measure.Units <= unitLimit);) {
        const Character character = CharacterAt(text + at, length - at, units);
        measure.Units += character.Units;
        measure.Septets += character.Septets;
        measure.SevenBit = measure.SevenBit && character.Septets != 0;
        at += character.Bytes;
    }
    return measure;
}

// Greedy cut into pieces of at most capacity septets (7-bit) or code units; false when
// more than limit pieces would be needed (0: no limit).
bool CutByCapacity(const char* text, std::size_t length, bool sevenBit, std::size_t capacity, std::size_t limit,
                   std::vector<std::string>& pieces)
{
    std::u16string units;
    std::size_t start = 0, used = 0;
    for (std::size_t at = 0; at < length;) {
        const Character character = CharacterAt(text + at, length - at, units);
        const std::size_t cost = sevenBit ? character.Septets : character.Units;
        if (used + cost > capacity && at > start) {
            if (limit != 0 && pieces.size() + 1 >= limit)
                return false;
            pieces.emplace_back(text + start, at - start);
            start = at;
            used = 0;
        }
        used += cost;
        at += character.Bytes;
    }
    if (length > start)
        pieces.emplace_back(text + start, length - start);
    return true;
}

}  // namespace

bool CutParts(const char* text, const TextSettings& settings, std::vector<MessagePart>& parts)
{
    std::vector<MessagePart> cut;
    const std::size_t length = text == nullptr ? 0 : std::strlen(text);
    // A character takes at least one septet and one code unit: more units than the parts
    // hold septets fit neither alphabet, and the rest of such a text need not be looked at.
    const std::size_t unitLimit = settings.Concatenate ? MaxParts * PartSeptets : 0;
    const Measure measure =
        settings.SevenBit || settings.Concatenate ? MeasureText(text, length, unitLimit) : Measure{};
    if (unitLimit != 0 && measure.Units > unitLimit)
        return false;
    const bool sevenBit = settings.SevenBit && measure.SevenBit;

    if (length == 0) {
        // No piece.
    } else if (!sevenBit && !settings.Concatenate) {
        for (std::string& piece : CutMessage(text))
            cut.push_back(MessagePart{std::move(piece), PartCoding{}});
    } else {
        PartCoding coding;
        coding.SevenBit = sevenBit;
        const std::size_t total = sevenBit ? measure.Septets : measure.Units;
        const std::size_t single = sevenBit ? SingleSeptets : SingleUnits;
        std::vector<std::string> pieces;
        if (total <= single) {
            pieces.emplace_back(text, length);
        } else if (!settings.Concatenate) {
            CutByCapacity(text, length, true, SingleSeptets, 0, pieces);
        } else if (!CutByCapacity(text, length, sevenBit, sevenBit ? PartSeptets : PartUnits, MaxParts, pieces)) {
            return false;
        } else {
            coding.Count = static_cast<uint8_t>(pieces.size());
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (coding.Concatenated())
                coding.Number = static_cast<uint8_t>(i + 1);
            cut.push_back(MessagePart{std::move(pieces[i]), coding});
        }
    }
    parts.swap(cut);
    return true;
}
