#pragma once

// What the end-to-end scenarios must know about the platform the library runs on; the one
// place where the tests differ between Windows and Linux.
namespace HostPlatform {

// The library's file name as a host installs it.
const char* LibraryFileName();
// Exports can be looked up by ordinal.
bool HasOrdinals();
// The ANSI code page is UTF-8 (so a character may take several bytes).
bool AnsiCodePageIsUtf8();
// The library allocates through the host's operator new (a shared C++ runtime).
bool LibrarySharesHostAllocator();
// At process exit the system ends the library's threads before the library hears of it.
bool ExitEndsThreadsFirst();
// Each scenario needs a process of its own (see HostPlatform_win.cpp).
bool ScenariosNeedOwnProcess();
// Sets (or, with an empty value, removes) an environment variable of this process.
void SetEnvironment(const char* name, const char* value);

// A process can load the library again after a serial port was used in it (see
// HostPlatform_win.cpp).
bool ReloadsAfterAPortWasUsed();

// Handles that the system may add once in a process, at a moment no warm-up controls (see
// HostPlatform_win.cpp); a leak of the library's shows as one or more per cycle.
long OnceOnlyHandles();

// Heap bytes that the runtime linked into the library is known to keep of each load and
// unload (see HostPlatform_win.cpp); 0 where it keeps nothing.
long long HeapKeptPerLoad();

}  // namespace HostPlatform
