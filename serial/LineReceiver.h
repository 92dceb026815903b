#pragma once

#include <cstdint>

// Whoever takes the lines that a LineSplitter cuts from a byte stream.
class LineReceiver {
public:
    virtual ~LineReceiver() = default;

    // bytes points into the splitter's buffer and is valid only during the call. complete is
    // true for a line with its delimiter, false for a full buffer that holds no delimiter.
    virtual void OnLine(const char* bytes, int32_t count, bool complete) = 0;
};
