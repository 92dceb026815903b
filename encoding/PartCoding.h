#pragma once

#include <cstdint>

// How one piece of a message is encoded. The default is a piece as the library has always
// sent it: UCS-2 and no user-data header, a message of its own.
struct PartCoding {
    bool SevenBit = false;  // the GSM 7-bit default alphabet, data coding 00
    uint8_t Count = 0;      // parts of the concatenated message; 0: no header
    uint8_t Number = 0;     // 1 to Count
    uint8_t Reference = 0;  // the same in every part of one message

    bool Concatenated() const { return Count != 0; }
};
