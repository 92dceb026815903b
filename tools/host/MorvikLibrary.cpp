/*
 * Loads the library in two passes: the required names are looked up first, and the function
 * pointers are filled only when all of those are there.
 */
#include "MorvikLibrary.h"

template <typename F>
void MorvikLibrary::Take(const char* name, F& function) const
{
    function = reinterpret_cast<F>(Module.Find(name));
}

bool MorvikLibrary::Load(const std::string& path, std::initializer_list<const char*> required, const char* lacking,
                         std::string& error)
{
    error.clear();
    if (!Module.Load(path, error)) return false;
    for (const char* name : required) {
        if (Module.Find(name) == nullptr) {
            error = std::string("it has no function ") + name + " (not the Morvik library, or " + lacking + ")";
            // This call has set no pointer yet, so a refused file leaves none pointing into it.
            Module.Unload();
            return false;
        }
    }
    // Find gives null for an absent name, so a host must test an optional function before calling
    // it.
    Take("OpenSms", OpenSms);
    Take("SendSms", SendSms);
    Take("GetSmsError", GetSmsError);
    Take("SetSmsNationalMode", SetSmsNationalMode);
    Take("FreeSmsRes", FreeSmsRes);
    Take("GetSmsOutcome", GetSmsOutcome);
    Take("GetSmsPending", GetSmsPending);
    Take("GetSmsLostOutcomes", GetSmsLostOutcomes);
    Take("GetSmsReceived", GetSmsReceived);
    Take("GetSmsReport", GetSmsReport);
    Take("GetSmsPortState", GetSmsPortState);
    return true;
}
