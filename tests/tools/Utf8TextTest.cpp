// morvik-receive's JSON lines are UTF-8 whatever bytes the library hands over: valid UTF-8
// stays as it is, anything else is read in the platform's way (here: each stray byte U+FFFD).
#include <gtest/gtest.h>

#include <string>

#include "Utf8Text.h"

namespace {

struct Case {
    const char* Name;
    std::string In;
    std::string Out;
};

TEST(Utf8Text, KeepsUtf8AndReplacesWhatIsNot)
{
    const std::string bad = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "Hi there", "Hi there"},
        {"two, three and four bytes", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a Latin-1 byte", "Gr\xFC\xDF" "e", "Gr" + bad + bad + "e"},
        {"a lead byte at the end", "ab\xC3", "ab" + bad},
        {"a follow byte alone", "\x80x", bad + "x"},
        {"an overlong slash", "\xC0\xAF", bad + bad},
        {"a surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Out, Utf8Text::From(c.In)) << c.Name;
}

}  // namespace
