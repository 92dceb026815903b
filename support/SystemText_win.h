#pragma once

#include <cstdint>
#include <string>

// The system's own message text for an error code (FormatMessage, the user's language), on
// one line: the text's line breaks become blanks, so that a trace entry that quotes it stays
// one line of the log. Empty when the system has no text for the code.
namespace SystemText {

std::string ForCode(uint32_t code);

}  // namespace SystemText
