/*
 * Opens, searches and closes the module through the Win32 loader, and turns Linux paths into ones
 * that it accepts under Wine.
 */
#include "HostLibrary.h"

#include <windows.h>

bool HostLibrary::OpenModule(const std::string& path)
{
    Handle = LoadLibraryA(path.c_str());
    if (Handle == nullptr) {
        LastError = "LoadLibraryA failed with " + std::to_string(GetLastError()) + " for " + path;
        return false;
    }
    return true;
}

void HostLibrary::CloseModule() { FreeLibrary(static_cast<HMODULE>(Handle)); }

void* HostLibrary::ByName(const char* name) const
{
    return Handle != nullptr ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(Handle), name)) : nullptr;
}

void* HostLibrary::ByOrdinal(int ordinal) const
{
    // GetProcAddress takes an ordinal in place of the name pointer; MAKEINTRESOURCEA puts the
    // number into the pointer's low word.
    return Handle != nullptr
               ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(Handle), MAKEINTRESOURCEA(ordinal)))
               : nullptr;
}

// The build tree is a Linux path; Wine shows the Linux root as drive Z:.
std::string HostLibrary::NativePath(const std::string& path)
{
    // Only an absolute Linux path is converted: /build/Morvik.dll becomes Z:\build\Morvik.dll. An
    // empty or already native path passes unchanged.
    if (path.empty() || path[0] != '/') return path;
    std::string native = "Z:" + path;
    for (char& c : native) {
        if (c == '/') c = '\\';
    }
    return native;
}
