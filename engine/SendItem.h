#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "encoding/PartCoding.h"
#include "engine/OutcomeQueue.h"

// One queued message piece: sent to the modem of Port as a message of its own, or as one
// part of a concatenated message. Message is the message it is part of, whose outcome every
// piece's end adds to.
struct SendItem {
    int32_t Port = -1;
    int32_t Tag = 0;  // kept as the host gave it; it changes nothing that is sent
    std::string Phone;
    std::string Piece;
    PartCoding Coding;
    std::shared_ptr<OutcomeQueue::Message> Message;
    int32_t Index = 0;  // the piece's place in its message, from 0
};
