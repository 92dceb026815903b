#include "support/ModuleFile.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>

namespace ModuleFile {

namespace {

// Any function of this module will do: dladdr finds the object that contains it.
void Anchor() {}

std::string RealPath(const char* name)
{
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

// The loader keeps the name it opened the library by, which may be relative to the current
// directory of that moment. Its directory is made absolute; a symbolic link to the library
// counts by its own directory, not by its target's, so that a host may link to the library
// from its own folder and keep Morvik.ini there.
std::string Resolve()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&Anchor), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return std::string();
    // The program itself has an empty name in the loader's list; its file is /proc/self/exe.
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0')
        return RealPath("/proc/self/exe");
    try {
        const std::string name = map->l_name;
        const size_t cut = name.rfind('/');
        const std::string directory = cut == std::string::npos ? "." : cut == 0 ? "/" : name.substr(0, cut);
        const std::string absolute = RealPath(directory.c_str());
        if (absolute.empty())
            return absolute;
        return (absolute == "/" ? "" : absolute) + "/" + name.substr(cut == std::string::npos ? 0 : cut + 1);
    } catch (...) {
        return std::string();
    }
}

const std::string& Saved()
{
    static const std::string path = Resolve();
    return path;
}

// Resolved while the library is being loaded, when the current directory is still the one
// the loader resolved a relative name against; a later change of directory does not move it.
[[maybe_unused]] const bool ResolvedAtLoad = !Saved().empty();

}  // namespace

std::string Path()
{
    try {
        return Saved();
    } catch (...) {
        return std::string();
    }
}

char Separator() { return '/'; }

}  // namespace ModuleFile
