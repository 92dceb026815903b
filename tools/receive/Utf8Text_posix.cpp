#include "Utf8Text.h"

// The library's texts are UTF-8 here; a byte that is no part of a UTF-8 character becomes
// U+FFFD, so that the line stays JSON.
std::string Utf8Text::FromCodePage(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        while (length <= 4 && i + length <= text.size() && !IsValid(text.substr(i, length))) ++length;
        if (length <= 4 && i + length <= text.size()) {
            out += text.substr(i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}
