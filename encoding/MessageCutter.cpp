#include "encoding/MessageCutter.h"

#include "encoding/AnsiCodePage.h"

#include <cstring>

namespace {

// Bytes of the next piece: all that is left when it fits, else up to the last character
// boundary at or before MaxPieceBytes. The walk goes forward from the piece's start
// because in a double-byte code page a trail byte can look like a lead byte.
std::size_t PieceLength(const char* text, std::size_t left)
{
    if (left <= MaxPieceBytes)
        return left;
    std::size_t boundary = 0;
    while (boundary < MaxPieceBytes) {
        const std::size_t length = AnsiCodePage::CharLength(text + boundary, left - boundary);
        if (length == 0 || boundary + length > MaxPieceBytes)
            break;
        boundary += length;
    }
    // No boundary in the first bytes: cut at the limit rather than make an empty piece.
    return boundary != 0 ? boundary : MaxPieceBytes;
}

}  // namespace

std::vector<std::string> CutMessage(const char* text)
{
    std::vector<std::string> pieces;
    if (text == nullptr)
        return pieces;
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const std::size_t length = PieceLength(text, left);
        pieces.emplace_back(text, length);
        text += length;
        left -= length;
    }
    return pieces;
}
