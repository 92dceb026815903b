#pragma once

// Whether the calling thread holds the Windows loader lock: it does in every DllMain, so
// also when a host's own DLL calls the library from its DLL_PROCESS_DETACH (a plug-in, a
// Delphi DLL's finalization, a C++ global's destructor). While it is held no thread of the
// process can end, and a wait for a thread's end can only run into its time-out.
namespace LoaderLock {

bool HeldByCallingThread();

}  // namespace LoaderLock
