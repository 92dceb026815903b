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
// The same hang, or a fault in Wine's ntdll, meets any program that loads a DLL with TLS
// after its threads' comm-event waits on a COM port were ended: not the library's doing.
bool ReloadsAfterAPortWasUsed() { return false; }

// Wine gives a critical section its wait event the first time two threads meet in it: the
// loader's lock gets one when a load or unload meets a thread's start or end, once per
// process (seen with an empty DLL loaded and freed from eight threads).
long OnceOnlyHandles() { return 1; }

// The 32-bit unwinder linked into Morvik.dll registers the library's frames at every load
// under a lock that winpthreads makes at its first use (20 bytes) and that nothing ever
// destroys. 64-bit code unwinds through the system's tables and takes no such lock.
long long HeapKeptPerLoad() { return sizeof(void*) == 4 ? 20 : 0; }

void SetEnvironment(const char* name, const char* value)
{
    SetEnvironmentVariableA(name, *value == '\0' ? nullptr : value);
}

}  // namespace HostPlatform
