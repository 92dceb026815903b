#include "StopRequest.h"

#include <atomic>
#include <csignal>

namespace {

// Lock-free, so that the signal handler may set it.
std::atomic<bool> Stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

extern "C" void OnSignal(int) { Stop.store(true); }

}  // namespace

void StopRequest::Install()
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed output ends the loop too, as a failed write: the message that could not be
    // written then still goes to standard error instead of dying with the process.
    signal(SIGPIPE, SIG_IGN);
}

bool StopRequest::Requested() { return Stop.load(); }
