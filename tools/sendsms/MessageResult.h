#pragma once

#include <cstdint>
#include <string>

#include "ExitStatus.h"

// How one message ended, as morvik-send reports it: one line of standard output.
struct MessageResult {
    int32_t Line = 0;
    std::string Result;  // sent, refused, ..., not-queued, not-sent, no-result
    int32_t Sent = 0;
    int32_t Pieces = 0;
    std::string Phone;
    std::string Detail;
    ExitStatus Status = ExitStatus::Failed;

    // The outcome that GetSmsOutcome handed over. gaveUp: the tool ended the wait itself
    // (--wait-ms) before this outcome came, so a cut-off or a drop is its doing.
    static MessageResult FromOutcome(int32_t line, const std::string& phone, int32_t outcome, int32_t sent,
                                     int32_t pieces, int32_t cause, bool gaveUp, long waitMs);
    // A message that never reached the library's queue, or got no outcome.
    static MessageResult Unsent(int32_t line, const std::string& phone, const char* result, ExitStatus status,
                                const std::string& detail);

    // LINE<TAB>RESULT<TAB>SENT/PIECES<TAB>PHONE<TAB>DETAIL
    std::string Text() const;
};
