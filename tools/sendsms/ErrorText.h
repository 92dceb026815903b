#pragma once

#include <cstdint>
#include <string>

// Words for the library's numbers: the error codes of GetSmsError and the causes of a
// modem's refusal (+CMS ERROR / +CME ERROR).
class ErrorText {
public:
    // "code 4 (the serial port failed to open)"
    static std::string Code(int32_t code);
    // "ERROR 38 (network out of order)"; for cause 0 (a plain ERROR line) "ERROR, no cause given".
    static std::string Refusal(int32_t cause);
};
