/*
 * Binds the library's exports to a table of function pointers, leaving the opening, closing and
 * symbol lookup to the platform's own source. Load opens the module first and then looks up one
 * name after another, gathering what is missing in LastError. Unload closes the module and blanks
 * the table, so the table keeps no addresses from a module that was closed.
 */
#include "HostLibrary.h"

namespace {

template <typename F>
bool Resolve(const HostLibrary& library, const char* name, F& function, std::string& error)
{
    void* address = library.ByName(name);
    if (address == nullptr) {
        error += std::string(error.empty() ? "" : ", ") + "missing " + name;
        return false;
    }
    function = reinterpret_cast<F>(address);
    return true;
}

}  // namespace

HostLibrary::~HostLibrary() { Unload(); }

bool HostLibrary::Load(const std::string& path)
{
    if (!OpenModule(path)) return false;
    LastError.clear();
    bool all = true;
    // The &= does not short-circuit, so the lookups go on after a failure and LastError lists all
    // missing names, e.g. "missing SendSms, missing FreeSmsRes".
    all &= Resolve(*this, "OpenSms", Functions.OpenSms, LastError);
    all &= Resolve(*this, "CloseSms", Functions.CloseSms, LastError);
    all &= Resolve(*this, "GetSmsError", Functions.GetSmsError, LastError);
    all &= Resolve(*this, "GetSmsStatus", Functions.GetSmsStatus, LastError);
    all &= Resolve(*this, "SendSms", Functions.SendSms, LastError);
    all &= Resolve(*this, "SetSmsReadProc", Functions.SetSmsReadProc, LastError);
    all &= Resolve(*this, "SetSmsDevType", Functions.SetSmsDevType, LastError);
    all &= Resolve(*this, "ClearSmsSendBuf", Functions.ClearSmsSendBuf, LastError);
    all &= Resolve(*this, "ClearSmsRecvBuf", Functions.ClearSmsRecvBuf, LastError);
    all &= Resolve(*this, "CancelSmsSend", Functions.CancelSmsSend, LastError);
    all &= Resolve(*this, "SetSmsNationalMode", Functions.SetSmsNationalMode, LastError);
    all &= Resolve(*this, "FreeSmsRes", Functions.FreeSmsRes, LastError);
    all &= Resolve(*this, "GetSmsOutcome", Functions.GetSmsOutcome, LastError);
    all &= Resolve(*this, "GetSmsPending", Functions.GetSmsPending, LastError);
    all &= Resolve(*this, "GetSmsLostOutcomes", Functions.GetSmsLostOutcomes, LastError);
    all &= Resolve(*this, "GetSmsReceived", Functions.GetSmsReceived, LastError);
    all &= Resolve(*this, "GetSmsReport", Functions.GetSmsReport, LastError);
    all &= Resolve(*this, "GetSmsPortState", Functions.GetSmsPortState, LastError);
    // On false the module stays open, with the functions that were found in the table, until
    // Unload runs.
    return all;
}

void HostLibrary::Unload()
{
    // CloseModule passes Handle on unchecked; this test lets Unload run twice, as when the
    // destructor follows an explicit call.
    if (Handle != nullptr) CloseModule();
    Handle = nullptr;
    Functions = MorvikApi();
}
