#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A fuzzer's input taken from the front, a piece at a time: what runs out gives zeros and
// empty texts, so every input means something.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : Data(data), Size(size) {}

    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    uint32_t Word()
    {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) word = word << 8 | Byte();
        return word;
    }
    std::string Bytes(size_t count)
    {
        if (count > Size - At) count = Size - At;
        std::string bytes(reinterpret_cast<const char*>(Data + At), count);
        At += count;
        return bytes;
    }
    // The bytes up to the next NUL (which is taken, not returned).
    std::string CText()
    {
        size_t end = At;
        while (end < Size && Data[end] != 0) ++end;
        std::string text = Bytes(end - At);
        Byte();
        return text;
    }
    std::string Rest() { return Bytes(Size - At); }

private:
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
};
