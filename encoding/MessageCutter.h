#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The most bytes that one piece of a message holds.
constexpr std::size_t MaxPieceBytes = 70;

// Cuts a message text into the pieces that are sent as separate messages: each at most
// 70 bytes, never empty, cut at the last character boundary of the system's code page.
// A null or empty text gives no piece. Throws std::bad_alloc when memory runs out.
std::vector<std::string> CutMessage(const char* text);
