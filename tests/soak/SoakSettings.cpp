/*
 * Builds a run's settings from the defaults, the environment and the number of simulated modems
 * found.
 */
#include "SoakSettings.h"

#include <cstdlib>
#include <random>
#include <string>

#include "SimClient.h"

SoakSettings SoakSettings::FromEnvironment()
{
    SoakSettings settings;
    if (const char* seconds = std::getenv("MORVIK_SOAK_SECONDS")) {
        const int value = std::atoi(seconds);
        // Text that is no number reads as 0 and keeps the default.
        if (value > 0) settings.FaultSeconds = value;
    }
    // An empty seed counts as unset.
    if (const char* seed = std::getenv("MORVIK_SOAK_SEED"); seed && *seed) {
        settings.Seed = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
    } else {
        std::random_device random;
        settings.Seed = random();
    }
    while (settings.Ports < 32 && !SimClient::DevicePath(settings.Ports + 1).empty()) ++settings.Ports;
    return settings;
}
