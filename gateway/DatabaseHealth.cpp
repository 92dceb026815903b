/*
 * Turns repeated failure and success calls into one log line per change; the flag is tested and
 * flipped under one lock, so concurrent callers can't both log.
 */
#include "DatabaseHealth.h"

#include "Log.h"

void DatabaseHealth::Failed(const std::string& what, int64_t retryMs)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (Down) return;
    Down = true;
    LogLine("database: " + what + "; trying again every " + std::to_string(retryMs) +
            " ms, keeping what is in flight");
}

void DatabaseHealth::Fine()
{
    std::lock_guard<std::mutex> guard(Lock);
    if (!Down) return;
    Down = false;
    LogLine("database: back");
}
