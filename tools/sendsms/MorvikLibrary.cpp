/*
 * Loads the module and fills the public function pointers by exported name. Required functions go
 * through the Find template, which words the error; the optional one is looked up directly. After
 * a false return no pointer may be called, since the module is unloaded.
 */
#include "MorvikLibrary.h"

template <typename F>
bool MorvikLibrary::Find(const char* name, F& function, std::string& error)
{
    function = reinterpret_cast<F>(Module.Find(name));
    if (function == nullptr)
        error = std::string("it has no function ") + name + " (not the Morvik library, or one without per-message "
                "outcomes)";
    return function != nullptr;
}

bool MorvikLibrary::Load(const std::string& path, std::string& error)
{
    error.clear();
    if (!Module.Load(path, error)) return false;
    // The chain stops at the first missing name, so error names that function.
    const bool found = Find("OpenSms", OpenSms, error) && Find("SendSms", SendSms, error) &&
                       Find("GetSmsError", GetSmsError, error) &&
                       Find("SetSmsNationalMode", SetSmsNationalMode, error) && Find("FreeSmsRes", FreeSmsRes, error) &&
                       Find("GetSmsOutcome", GetSmsOutcome, error) && Find("GetSmsPending", GetSmsPending, error) &&
                       Find("GetSmsLostOutcomes", GetSmsLostOutcomes, error);
    if (!found) Module.Unload();
    // Asked of Module itself, so that a missing function leaves null without setting error.
    if (found) GetSmsPortState = reinterpret_cast<decltype(GetSmsPortState)>(Module.Find("GetSmsPortState"));
    return found;
}
