#include "engine/MessageReferences.h"

#include <chrono>
#include <random>

void MessageReferences::Seed()
{
    uint32_t seed = 0;
    try {
        std::random_device device;
        seed = device();
    } catch (...) {
        // No random device: the clock still differs from one load to the next.
        seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    // One draw spread over the ports, so that the ports of one load differ as well.
    std::minstd_rand spread(seed);
    for (std::atomic<uint32_t>& counter : Counters) counter.store(static_cast<uint32_t>(spread()));
}

uint8_t MessageReferences::Next(int32_t port)
{
    if (port < 0 || port >= PortCount) return 0;
    return static_cast<uint8_t>(Counters[port].fetch_add(1));
}
