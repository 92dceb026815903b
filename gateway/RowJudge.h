#pragma once

#include <optional>
#include <string>

#include "GatewayContext.h"
#include "GatewaySettings.h"
#include "Storage.h"

// What the gateway makes of a library outcome: how the row ends (or whether it goes back to
// the queue), and whether the port should rest.
struct Judgement {
    RowResult Row;
    std::optional<std::string> RestPort; // the reason, when the port should rest
    bool PortClosed = false;             // the port must be opened again before the next row
};

Judgement JudgeOutcome(const LibraryOutcome& outcome, int attemptsBefore, const GatewaySettings& settings);
// Why a row cannot be sent as it is, or "" when it can.
std::string CheckRow(const std::string& phone, const std::string& text);
