/*
 * Wraps a Win32 event, whose handle is kept in the Native pointer and closed by the destructor.
 */
#include "support/ThreadFlag.h"

#include <windows.h>

// On Windows the state pointer is the event handle itself.
static HANDLE AsHandle(void* state) { return static_cast<HANDLE>(state); }

ThreadFlag::ThreadFlag() : Native(nullptr) {}

ThreadFlag::~ThreadFlag()
{
    if (Native != nullptr)
        CloseHandle(AsHandle(Native));
}

std::shared_ptr<ThreadFlag> ThreadFlag::Create(bool manualReset)
{
    HANDLE event = CreateEventA(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
    if (event == nullptr)
        return nullptr;
    try {
        std::shared_ptr<ThreadFlag> flag(new ThreadFlag);
        // From here the flag owns the handle. Only the line above can throw, while Native is still
        // null, so the catch closes the event exactly once.
        flag->Native = reinterpret_cast<State*>(event);
        return flag;
    } catch (...) {
        CloseHandle(event);
        return nullptr;
    }
}

bool ThreadFlag::Set() { return SetEvent(AsHandle(Native)) != FALSE; }

// A failed wait gives false just as a time-out does.
bool ThreadFlag::Wait(uint32_t milliseconds) { return WaitForSingleObject(AsHandle(Native), milliseconds) == WAIT_OBJECT_0; }
