/*
 * Passes one answer between two threads under Guard: Finish stores it and sets the flag, while
 * Await looks for it in short waits. Whichever of Done and Abandoned is set first decides whether
 * the host gets the state.
 */
#include "engine/PortStateQuery.h"

#include <algorithm>

#include "support/Platform.h"

namespace {

// How often the host's wait looks at giveUp: a close or the shutdown ends it this soon.
constexpr uint64_t LookMs = 20;

}  // namespace

PortStateQuery::PortStateQuery(int32_t port) : Target(port), Flag(ThreadFlag::Create(true)) {}

bool PortStateQuery::Waiting() const
{
    LockHolder hold(Guard);
    return !Abandoned;
}

void PortStateQuery::Finish(bool answered, const PortState& state)
{
    {
        LockHolder hold(Guard);
        if (Done) return;
        Done = true;
        Answered = answered && !Abandoned;
        if (Answered) Result = state;
    }
    if (Flag) Flag->Set();
}

bool PortStateQuery::Await(uint64_t boundMs, const std::function<bool()>& giveUp, PortState& state)
{
    const uint64_t deadline = Platform::MonotonicMs() + boundMs;
    for (;;) {
        {
            LockHolder hold(Guard);
            if (Done) {
                if (Answered) state = Result;
                return Answered;
            }
        }
        const uint64_t now = Platform::MonotonicMs();
        if (now >= deadline || giveUp()) break;
        // Cut to the time left, so with 7 ms to the deadline it waits 7 ms and not 20.
        const uint32_t slice = static_cast<uint32_t>(std::min(LookMs, deadline - now));
        if (Flag)
            Flag->Wait(slice);
        else
            Platform::SleepMs(slice);
    }
    LockHolder hold(Guard);
    // The worker may have finished after the last look in the loop; that answer is still taken.
    // Otherwise Abandoned is set under the same lock.
    if (Done && Answered) {
        state = Result;
        return true;
    }
    Abandoned = true;
    return false;
}
