/*
 * Opens, searches and closes the module through the dlopen family, where exports are found by name
 * and not by ordinal.
 */
#include "HostLibrary.h"

#include <dlfcn.h>

bool HostLibrary::OpenModule(const std::string& path)
{
    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the library's symbols out of later loaded modules' lookups.
    Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) {
        const char* why = dlerror();
        LastError = why != nullptr ? why : "dlopen failed";
        return false;
    }
    return true;
}

void HostLibrary::CloseModule() { dlclose(Handle); }

void* HostLibrary::ByName(const char* name) const { return Handle != nullptr ? dlsym(Handle, name) : nullptr; }

void* HostLibrary::ByOrdinal(int) const { return nullptr; }

std::string HostLibrary::NativePath(const std::string& path) { return path; }
