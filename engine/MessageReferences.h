#pragma once

#include <atomic>
#include <cstdint>

// The reference of each port's next concatenated message, which all its parts share and by
// which the phone joins them. Each port starts at a random value per load and counts up, so
// that two loads sending to one number seldom give two messages the same reference (a phone
// would join the parts of both).
class MessageReferences {
public:
    static constexpr int32_t PortCount = 32;

    MessageReferences() = default;
    virtual ~MessageReferences() = default;
    MessageReferences(const MessageReferences&) = delete;
    MessageReferences& operator=(const MessageReferences&) = delete;

    // Draws each port's first reference; called by the engine start, before any message.
    void Seed();

    // The port's next reference (the port is 0 to PortCount - 1).
    uint8_t Next(int32_t port);

private:
    std::atomic<uint32_t> Counters[PortCount] = {};
};
