/*
 * Explains why a phone text cannot be sent. IsSendablePhone gives the verdict, and Problem then
 * tests for specific causes in a fixed order, so the first match words the message. Quoted makes
 * the text printable for that message.
 */
#include "PhoneCheck.h"

#include <cstdio>

#include "encoding/PhoneText.h"

namespace {

// Takes an unsigned char because a plain char may be signed, and bytes from 0x80 up would then be
// negative and count as below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string Hex(unsigned char c)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

}  // namespace

std::string PhoneCheck::Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsControl(c) || c >= 0x80) {
            // Hex gives "0x1B"; dropping its first two characters leaves "1B", shown as \x1B.
            quoted += "\\x" + Hex(c).substr(2);
        } else {
            quoted += ch;
        }
    }
    return quoted + "\"";
}

std::string PhoneCheck::Problem(const std::string& phone)
{
    // The library's own rule decides; the rest only explains its verdict. A NUL inside the
    // argument cannot come from a command line, but a batch line may carry one.
    if (phone.find('\0') == std::string::npos && IsSendablePhone(phone.c_str())) return std::string();
    const std::string rule = "a phone number is an optional + and 1 to " + std::to_string(MaxPhoneDigits) + " digits";
    if (phone.empty()) return "PHONE is empty: " + rule;
    const std::string quoted = "PHONE " + Quoted(phone);
    // Control characters are looked for before anything else in the text, so they are named even
    // when a comma or letter comes earlier.
    for (size_t i = 0; i < phone.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(phone[i]);
        if (IsControl(c))
            return quoted + " has a control character (" + Hex(c) + ") at position " + std::to_string(i + 1) +
                   ": it would end the PDU early and reach the modem as commands; " + rule;
    }
    // Tested before the general loop, which would otherwise report the comma as just another
    // character.
    if (phone.find(',') != std::string::npos)
        return quoted + " has a comma: one number per message (send a list as a batch, --file); " + rule;
    int digits = 0;
    for (size_t i = 0; i < phone.size(); ++i) {
        const char c = phone[i];
        if (c >= '0' && c <= '9') {
            // A plus passes only at index 0 and is not counted: "+49+1" is refused for the '+' at
            // position 4, "12 34" for the blank at position 3.
            ++digits;
        } else if (!(c == '+' && i == 0)) {
            const unsigned char u = static_cast<unsigned char>(c);
            const std::string what = u >= 0x80 ? "the byte " + Hex(u) : c == ' ' ? std::string("a blank")
                                                                                 : "'" + std::string(1, c) + "'";
            return quoted + " has " + what + " at position " + std::to_string(i + 1) +
                   ": no blanks, dashes, brackets or letters; " + rule;
        }
    }
    if (digits == 0) return quoted + " has no digits: " + rule;
    if (digits > MaxPhoneDigits)
        return quoted + " has " + std::to_string(digits) + " digits, more than an address holds: " + rule;
    // Reached when the library's rule refuses a text in which no check above found a cause.
    return quoted + " is not a phone number: " + rule;
}
