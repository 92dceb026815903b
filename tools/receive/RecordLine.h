#pragma once

#include <string>

#include "Records.h"

// One output line for a message or a report: tab-separated fields, or a JSON object; the
// line end included.
class RecordLine {
public:
    explicit RecordLine(bool json) : Json(json) {}

    std::string Of(const ReceivedMessage& message) const;
    std::string Of(const DeliveryReport& report) const;

    // What TP-ST says: delivered (0-31), pending (32-63, the centre still tries), failed.
    static const char* State(int32_t status);

private:
    // A text as a field: escaped so that it stays on its line (and in its field).
    std::string Field(const std::string& text) const;

    bool Json;
};
