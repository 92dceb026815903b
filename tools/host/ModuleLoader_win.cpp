/*
 * Implements the loader on the Win32 calls, turning UTF-8 paths into wide text on the way in and
 * back on the way out. Load sets Handle, Find and File use it while it is not null, and Unload
 * releases it, at the latest in the destructor.
 */
#include "ModuleLoader.h"

#include <windows.h>

#include <vector>

#include "support/WideText_win.h"

ModuleLoader::~ModuleLoader() { Unload(); }

// Paths are UTF-8 (morvik-send's ConsoleText makes its arguments so), handed to the wide calls.
bool ModuleLoader::Load(const std::string& path, std::string& error)
{
    std::wstring wide;
    if (!WideText::FromUtf8(path, wide)) {
        error = "the path is not valid text";
        return false;
    }
    Handle = LoadLibraryW(wide.c_str());
    if (Handle == nullptr) {
        error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

void* ModuleLoader::Find(const char* name) const
{
    return Handle != nullptr ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(Handle), name)) : nullptr;
}

std::string ModuleLoader::File() const
{
    if (Handle == nullptr) return std::string();
    std::vector<wchar_t> buffer(32768);  // the longest path Windows has
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(Handle), buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path that does not fit is cut and reported with the full buffer size, so that case gives
    // an empty string.
    return length < buffer.size() ? WideText::ToUtf8(buffer.data(), length) : std::string();
}

void ModuleLoader::Unload()
{
    if (Handle != nullptr) FreeLibrary(static_cast<HMODULE>(Handle));
    Handle = nullptr;
}
