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

// A known fault of the library, to be mended: the thread runtime linked into Morvik.dll
// (winpthreads, and the emulated TLS behind ThreadEx's thread_local) keeps its records across
// FreeLibrary: an event and a duplicated thread handle for the host thread that loaded the
// library, the two semaphores of its key table, about 2 KiB of heap. An unload without
// FreeSmsRes adds the record of the worker, whose thread ends after the library is gone.
Kept KeptPerUnload(bool freedFirst) { return Kept{freedFirst ? 4 : 6, 3072}; }

void SetEnvironment(const char* name, const char* value)
{
    SetEnvironmentVariableA(name, *value == '\0' ? nullptr : value);
}

}  // namespace HostPlatform
