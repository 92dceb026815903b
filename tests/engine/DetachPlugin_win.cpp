// A host's own DLL (a plug-in) that uses the library and shuts it down in its own
// DLL_PROCESS_DETACH, as a Delphi DLL's finalization or a C++ global's destructor does: the
// shutdown then runs under the loader lock.
#include <windows.h>

#include <cstdint>

namespace {

using OpenFunction = int32_t(__stdcall*)(int32_t);
using FreeFunction = int32_t(__stdcall*)();

HMODULE Library = nullptr;
FreeFunction FreeSmsRes = nullptr;

}  // namespace

// Loads the library at path and opens the ports 0 to count - 1; the number opened.
extern "C" __declspec(dllexport) int PluginStart(const char* path, int count)
{
    Library = LoadLibraryA(path);
    if (Library == nullptr)
        return -1;
    auto open = reinterpret_cast<OpenFunction>(reinterpret_cast<void*>(GetProcAddress(Library, "OpenSms")));
    FreeSmsRes = reinterpret_cast<FreeFunction>(reinterpret_cast<void*>(GetProcAddress(Library, "FreeSmsRes")));
    if (open == nullptr || FreeSmsRes == nullptr)
        return -1;
    int opened = 0;
    for (int port = 0; port < count; ++port)
        opened += open(port) == 1 ? 1 : 0;
    return opened;
}

// The library stays loaded: a DLL must not free another one in its DllMain. The host frees
// it afterwards.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr && FreeSmsRes != nullptr)
        FreeSmsRes();
    return TRUE;
}
