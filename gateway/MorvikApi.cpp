/*
 * Binds the library's functions to typed pointers by name. Load succeeds only when all six
 * required ones are found, and otherwise unloads the module; three more are optional, and callers
 * test those for null.
 */
#include "MorvikApi.h"

template <typename F>
bool MorvikApi::Find(const char* name, F& function, std::string& error)
{
    function = reinterpret_cast<F>(Module.Find(name));
    if (function == nullptr) error = std::string("it has no function ") + name + " (not the Morvik library, or one "
                                     "without per-message outcomes)";
    return function != nullptr;
}

bool MorvikApi::Load(const std::string& path, std::string& error)
{
    error.clear();
    if (!Module.Load(path, error)) return false;
    // The chain stops at the first missing function, so error names that one.
    const bool found = Find("OpenSms", OpenSms, error) && Find("SendSms", SendSms, error) &&
                       Find("GetSmsError", GetSmsError, error) && Find("FreeSmsRes", FreeSmsRes, error) &&
                       Find("GetSmsOutcome", GetSmsOutcome, error) &&
                       Find("GetSmsLostOutcomes", GetSmsLostOutcomes, error);
    if (!found) {
        Module.Unload();
        return false;
    }
    // Looked up without Find, so that a missing one neither fails the load nor writes to error.
    GetSmsReceived = reinterpret_cast<decltype(GetSmsReceived)>(Module.Find("GetSmsReceived"));
    GetSmsReport = reinterpret_cast<decltype(GetSmsReport)>(Module.Find("GetSmsReport"));
    GetSmsPortState = reinterpret_cast<decltype(GetSmsPortState)>(Module.Find("GetSmsPortState"));
    return true;
}
