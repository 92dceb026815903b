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

void ModuleLoader::Unload()
{
    if (Handle != nullptr) FreeLibrary(static_cast<HMODULE>(Handle));
    Handle = nullptr;
}
