#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "DatabaseHealth.h"
#include "GatewaySettings.h"
#include "MorvikLibrary.h"
#include "Storage.h"

// What the pieces of one running gateway share.
struct GatewayContext {
    GatewayContext(Storage& db, MorvikLibrary& api, const GatewaySettings& settings, std::string name)
        : Db(db), Api(api), Settings(settings), Name(std::move(name))
    {
    }

    Storage& Db;
    MorvikLibrary& Api;
    const GatewaySettings& Settings;
    std::string Name;
    DatabaseHealth Health;
    std::atomic<bool> Stopping{false}; // claim nothing more
    std::atomic<bool> Ending{false};   // the stop's bound is over: give up on the database
    // Called when a port hands a row to the library; set before the ports start.
    std::function<void()> Handed;
    // Wakes every port: a row went back to the queue for another one to take at once.
    std::function<void()> WakeAll;
};

// An outcome as GetSmsOutcome hands it over.
struct LibraryOutcome {
    int32_t Port = 0, Tag = 0, Outcome = 0, Sent = 0, Pieces = 0, Cause = 0;
};
