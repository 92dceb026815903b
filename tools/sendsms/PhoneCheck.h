#pragma once

#include <string>

// Tells what is wrong with a phone text that the library would refuse (IsSendablePhone),
// so that the user learns it before anything is loaded or opened.
class PhoneCheck {
public:
    // Empty when the library takes the phone text; otherwise one sentence saying what is
    // wrong with it (empty, a comma, a control character, another character, no digits,
    // too many digits).
    static std::string Problem(const std::string& phone);

    // The text quoted for a message, with control and non-ASCII bytes as \xNN.
    static std::string Quoted(const std::string& text);
};
