#pragma once

#include <string>

// JSON is UTF-8: a text in the library's code page, as UTF-8. A text that already is valid
// UTF-8 (Linux, or [Text] CodePage=65001) stays as it is.
class Utf8Text {
public:
    static std::string From(const std::string& text);
    static bool IsValid(const std::string& text);

private:
    // The platform's reading of a text that is not UTF-8.
    static std::string FromCodePage(const std::string& text);
};
