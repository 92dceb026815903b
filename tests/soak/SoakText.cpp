/*
 * Builds repeatable test texts and phone numbers from plain integers and keeps no state between
 * calls. Piece derives length and filler from a hash of message id and piece index, so a caller
 * can rebuild the expected text, and Message joins the pieces in order.
 */
#include "SoakText.h"

namespace SoakText {

namespace {

const char Prefix[] = "+491710000";

uint32_t Mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

}  // namespace

std::string Phone(int port) { return Prefix + std::to_string(10 + port); }

int PortOfPhone(const std::string& phone)
{
    const std::string prefix = Prefix;
    // The size check admits two digits after the prefix, so ports 0 to 89 survive the round trip,
    // while port 90 gives "100" and returns -1.
    if (phone.size() != prefix.size() + 2 || phone.compare(0, prefix.size(), prefix) != 0) return -1;
    const int number = std::stoi(phone.substr(prefix.size()));
    return number >= 10 ? number - 10 : -1;
}

std::string Piece(int32_t id, int piece, int pieces)
{
    static const char filler[] = "abcdefghijklmnopqrstuvwxyz0123456789 ,.-ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text = "soak " + std::to_string(id) + "." + std::to_string(piece + 1) + "/" + std::to_string(pieces) + " ";
    const uint32_t seed = Mix(static_cast<uint32_t>(id) * 131u + static_cast<uint32_t>(piece));
    // A last piece aims at 16 to 70 bytes (55 possible remainders); a heading already that long
    // gets no filler.
    const size_t length = piece + 1 < pieces ? PieceBytes : 16 + seed % (PieceBytes - 16 + 1);
    for (uint32_t i = 0; text.size() < length; ++i) text += filler[Mix(seed + i) % (sizeof filler - 1)];
    // No piece ends in a blank, which would look trimmed in a log line.
    if (text.back() == ' ') text.back() = '.';
    return text;
}

std::string Message(int32_t id, int pieces)
{
    std::string text;
    for (int piece = 0; piece < pieces; ++piece) text += Piece(id, piece, pieces);
    return text;
}

}  // namespace SoakText
