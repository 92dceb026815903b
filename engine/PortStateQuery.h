#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/PortState.h"
#include "support/Lock.h"
#include "support/ThreadFlag.h"

// One host call's question about a port's network, handed from the host's thread to the
// worker that serves the port, and the answer handed back. The host waits for a bound at
// most; an answer that comes after the host gave up goes nowhere.
class PortStateQuery {
public:
    explicit PortStateQuery(int32_t port);

    int32_t Port() const { return Target; }
    // For the worker: false once the host has given up, so that nothing is asked for it.
    bool Waiting() const;
    // For the worker: the exchange's end; answered false when it gave no state.
    void Finish(bool answered, const PortState& state);
    // For the host: waits until the worker finishes, boundMs passes or giveUp holds; true
    // with the state when it was answered.
    bool Await(uint64_t boundMs, const std::function<bool()>& giveUp, PortState& state);

private:
    const int32_t Target;
    mutable Lock Guard;
    bool Done = false;
    bool Answered = false;
    bool Abandoned = false;
    PortState Result;
    std::shared_ptr<ThreadFlag> Flag;
};
