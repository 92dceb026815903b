#pragma once

#include <cstdint>
#include <string>

#include "serial/LineReceiver.h"

// Cuts a received byte stream into lines: bytes go into a fixed buffer, and every line that
// the delimiter ends is handed, delimiter included, to the owner. A line ends where its own
// bytes first end with the delimiter (for any delimiter, one that overlaps itself too), so
// the lines do not depend on how the stream is cut into appends. A buffer that fills up
// without a delimiter is handed over whole as incomplete, so that a stream without line ends
// never blocks the splitter. Allocates nothing after construction; not locked (one thread).
class LineSplitter {
public:
    static constexpr int32_t Capacity = 4096;
    static constexpr int32_t MaxDelimiterLength = 32;

    explicit LineSplitter(LineReceiver& owner);
    virtual ~LineSplitter();
    LineSplitter(const LineSplitter&) = delete;
    LineSplitter& operator=(const LineSplitter&) = delete;

    // Meant for an empty splitter; a count above 32 is cut to 32, one below 1 (or no bytes)
    // leaves the delimiter as it is.
    bool SetDelimiter(const char* bytes, int32_t count);
    void Reset();
    // Appends count bytes (none for a count below 1) and delivers the lines they complete.
    bool Append(const char* bytes, int32_t count);

    // The positions in the buffer, for whoever must see the state between appends.
    struct Positions {
        int32_t FillPos;
        int32_t ScanPos;
        int32_t LineStart;
    };
    Positions CurrentPositions() const;
    // The bytes of the line that has begun but not ended yet.
    std::string PendingBytes() const;

private:
    bool DelimiterEndsAt(int32_t position) const;
    void MakeRoom();
    void Scan();

    LineReceiver& Owner;
    char Delimiter[MaxDelimiterLength];
    int32_t DelimiterLength;
    char LineBuffer[Capacity];
    int32_t FillPos;
    int32_t ScanPos;
    int32_t LineStart;
};
