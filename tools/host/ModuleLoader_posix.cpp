/*
 * Implements the loader on dlopen: Load fills Handle, Find and File read it, and Unload, which the
 * destructor also runs, closes and clears it.
 */
#include "ModuleLoader.h"

#include <dlfcn.h>
#include <link.h>

ModuleLoader::~ModuleLoader() { Unload(); }

bool ModuleLoader::Load(const std::string& path, std::string& error)
{
    // RTLD_NOW makes an unresolved function fail here, with a reason to report, instead of at its
    // first call.
    Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "dlopen failed";
        return false;
    }
    return true;
}

void* ModuleLoader::Find(const char* name) const { return Handle != nullptr ? dlsym(Handle, name) : nullptr; }

std::string ModuleLoader::File() const
{
    link_map* map = nullptr;
    if (Handle == nullptr || dlinfo(Handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return std::string();
    return map->l_name;
}

void ModuleLoader::Unload()
{
    if (Handle != nullptr) dlclose(Handle);
    Handle = nullptr;
}
