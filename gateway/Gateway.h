#pragma once

#include <csignal>
#include <string>

#include "GatewaySettings.h"
#include "MorvikLibrary.h"
#include "Storage.h"

// One running gateway: its ports, the pump of outcomes, the watch on the queue, and the
// lease that tells other gateways it lives. Runs until SIGTERM or SIGINT (blocked by the
// caller before any thread starts, so that only this loop takes them).
class Gateway {
public:
    Gateway(Storage& storage, MorvikLibrary& api, const GatewaySettings& settings, sigset_t stopSignals);
    // 0 after a clean stop; 1 when it could not start.
    int Run();

private:
    bool StopAsked(int waitMs);
    bool Prepare();
    bool WaitForOldLease();

    Storage& Db;
    MorvikLibrary& Api;
    const GatewaySettings& Settings;
    sigset_t StopSignals;
    GatewayIdentity Self;
    bool StopSeen = false;
};
