#include "HostPlatform.h"

#include <windows.h>

namespace HostPlatform {

const char* LibraryFileName() { return "Morvik.dll"; }
bool HasOrdinals() { return true; }
// Wine's default ANSI code page for the tests is 1252.
bool AnsiCodePageIsUtf8() { return false; }
// Morvik.dll links its C++ runtime statically.
bool LibrarySharesHostAllocator() { return false; }
bool ExitEndsThreadsFirst() { return true; }

// Wine's loader can hang for good when a DLL with a TLS directory (every mingw DLL has one)
// is loaded after the threads behind a closed COM port's comm-event waits have gone: its
// walk over the process's threads keeps coming back to them. So no process loads a second
// copy of the library after a port was used in it.
bool ScenariosNeedOwnProcess() { return true; }

void SetEnvironment(const char* name, const char* value)
{
    SetEnvironmentVariableA(name, *value == '\0' ? nullptr : value);
}

}  // namespace HostPlatform
