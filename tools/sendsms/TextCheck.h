#pragma once

#include <string>

// Tells what the library would make of a text that it takes but does not send as it stands,
// and why it refused one that passed every check of the tool.
class TextCheck {
public:
    // Empty when every byte forms a character of the code page the library reads texts in
    // (UTF-8 on Linux); otherwise one sentence naming the first byte that does not, which
    // the library replaces.
    static std::string Warning(const std::string& text);

    // Why SendSms refused a text with a sendable phone and a port in range, or empty when
    // the tool cannot tell: more parts than one concatenated message holds.
    static std::string Refusal(const std::string& text);
};
