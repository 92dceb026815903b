/*
 * Loads the library file and fills the function pointers by name, and gives the file up again when
 * one of them is missing.
 */
#include "ReceiveLibrary.h"

template <typename F>
bool ReceiveLibrary::Find(const char* name, F& function, std::string& error)
{
    function = reinterpret_cast<F>(Module.Find(name));
    if (function == nullptr)
        error = std::string("it has no function ") + name + " (not the Morvik library, or one that does not receive)";
    return function != nullptr;
}

bool ReceiveLibrary::Load(const std::string& path, std::string& error)
{
    error.clear();
    if (!Module.Load(path, error)) return false;
    const bool found = Find("OpenSms", OpenSms, error) && Find("GetSmsError", GetSmsError, error) &&
                       Find("FreeSmsRes", FreeSmsRes, error) && Find("GetSmsReceived", GetSmsReceived, error) &&
                       Find("GetSmsReport", GetSmsReport, error);
    // The chain stops at the first missing name, which is the one in error. Pointers found before
    // it must not be called after the unloading.
    if (!found) Module.Unload();
    return found;
}
