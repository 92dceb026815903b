#pragma once

#include <string>
#include <vector>

// Cuts a message text into the pieces that are sent as separate messages: each at most
// 70 bytes, never empty, cut at the last character boundary of the system's code page.
std::vector<std::string> CutMessage(const char* text);
