#pragma once

#include <mutex>
#include <string>

// Whether the database answers, told by everyone who uses it: an outage is logged once
// when it starts and once when it ends, not at every retry.
class DatabaseHealth {
public:
    void Failed(const std::string& what, int64_t retryMs);
    void Fine();

private:
    std::mutex Lock;
    bool Down = false;
};
