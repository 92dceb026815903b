#include "support/ModuleFile.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>

namespace ModuleFile {

namespace {

// Any function of this module will do: dladdr finds the object that contains it.
void Anchor() {}

}  // namespace

std::string Path()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&Anchor), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return std::string();
    // The program itself has an empty name in the loader's list; its file is /proc/self/exe.
    const char* name = (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') ? map->l_name
                                                                                            : "/proc/self/exe";
    char* real = realpath(name, nullptr);
    if (real == nullptr)
        return std::string();
    std::string path;
    try {
        path = real;
    } catch (...) {
        path.clear();
    }
    std::free(real);
    return path;
}

char Separator() { return '/'; }

}  // namespace ModuleFile
