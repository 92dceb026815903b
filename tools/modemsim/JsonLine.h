#pragma once

#include <string>

// Builds one flat JSON object on one line, keys in the order they are added.
class JsonLine {
public:
    JsonLine& Add(const char* key, const std::string& value);
    JsonLine& Add(const char* key, const char* value);
    JsonLine& Add(const char* key, long long value);
    JsonLine& Add(const char* key, int value) { return Add(key, static_cast<long long>(value)); }
    JsonLine& Add(const char* key, bool value);
    std::string Text() const { return body_ + "}"; }

    // A JSON string literal for bytes that should be UTF-8; a byte that does not start a
    // valid UTF-8 sequence is written as the code point of the same value (Latin-1).
    static std::string Quote(const std::string& bytes);

private:
    void Key(const char* key);
    std::string body_ = "{";
};
