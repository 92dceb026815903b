#include "StopRequest.h"

#include <atomic>

#include <windows.h>

namespace {

std::atomic<bool> Stop{false};

// Runs on a thread of its own that the system starts for the console event.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    Stop.store(true);
    return TRUE;
}

}  // namespace

void StopRequest::Install() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequest::Requested() { return Stop.load(); }
