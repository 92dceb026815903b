/*
 * Wraps a Windows module handle: Load fills it, Find and File read it, and Unload or the
 * destructor releases it. Addresses from Find are valid only while the module stays loaded.
 */
#include "ModuleLoader.h"

#include <windows.h>

ModuleLoader::~ModuleLoader() { Unload(); }

bool ModuleLoader::Load(const std::string& path, std::string& error)
{
    Handle = LoadLibraryA(path.c_str());
    if (Handle == nullptr) {
        error = "LoadLibraryA failed with error " + std::to_string(GetLastError());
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
    std::string buffer(32768, '\0');  // the longest path Windows has
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(Handle), &buffer[0], static_cast<DWORD>(buffer.size()));
    // GetModuleFileNameA returns 0 on failure and the full buffer size when it cuts the path, so
    // both cases give an empty string rather than half a path.
    buffer.resize(length < buffer.size() ? length : 0);
    return buffer;
}

void ModuleLoader::Unload()
{
    if (Handle != nullptr) FreeLibrary(static_cast<HMODULE>(Handle));
    // Clearing the handle makes a second Unload, such as the destructor's, do nothing.
    Handle = nullptr;
}
