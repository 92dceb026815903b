// Which phone texts are sent: an optional "+" and 1 to 20 digits, nothing else.
#include <gtest/gtest.h>

#include <string>

#include "encoding/PhoneText.h"

namespace {

// The plus sign does not count towards the limit: 20 digits pass with or without it, and 21 fail
// either way. It may stand only once, at the start, with at least one digit after it.
TEST(PhoneText, OnlyAPlusAndUpToTwentyDigitsAreSendable)
{
    struct Case {
        std::string phone;
        bool sendable;
    };
    const Case cases[] = {
        {"1", true},
        {"+1", true},
        {"+4917012345", true},
        {"01701234567", true},
        {std::string(20, '9'), true},
        {"+" + std::string(20, '9'), true},
        {std::string(21, '9'), false},
        {"+" + std::string(21, '9'), false},
        {std::string(300, '1'), false},
        {"", false},
        {"+", false},
        {"++123", false},
        {"12+3", false},
        {"+12a4", false},
        {"123,456", false},
        {"123 456", false},
        {"123-456", false},
        {"123\r", false},
        {"123\x1a", false},
        {"\x9a\x8d\x9b", false},
        {"12\xef\xbc\x93", false},  // a full-width digit
    };
    // Some rows hold bytes above 7F, which are negative where char is signed; they must not pass
    // as digits.
    for (const Case& c : cases) EXPECT_EQ(c.sendable, IsSendablePhone(c.phone.c_str())) << c.phone;
    EXPECT_FALSE(IsSendablePhone(nullptr));
}

}  // namespace
