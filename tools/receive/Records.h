#pragma once

#include <cstdint>
#include <string>

// A received message as GetSmsReceived hands it over; texts in the library's code page.
struct ReceivedMessage {
    int32_t Port = 0;
    std::string Sender;
    std::string Text;
    std::string SentAt;
};

// A delivery report as GetSmsReport hands it over.
struct DeliveryReport {
    int32_t Port = 0;
    int32_t Tag = 0;
    int32_t Piece = 0;
    int32_t Pieces = 0;
    int32_t Status = 0;
    std::string DoneAt;
};
