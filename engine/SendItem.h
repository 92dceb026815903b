#pragma once

#include <cstdint>
#include <string>

#include "encoding/PartCoding.h"

// One queued message piece: sent to the modem of Port as a message of its own, or as one
// part of a concatenated message.
struct SendItem {
    int32_t Port = -1;
    int32_t Tag = 0;  // kept as the host gave it; it changes nothing that is sent
    std::string Phone;
    std::string Piece;
    PartCoding Coding;
};
