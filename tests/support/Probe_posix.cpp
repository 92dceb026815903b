/*
 * Reaches the probe library through dlopen and looks its functions up by name at each call. Load
 * must have succeeded before Text, ReadInt or DevicePath, which share the handle it stores.
 */
#include "Probe.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace Probe {

namespace {

void* Library = nullptr;

}  // namespace

std::string ProgramDirectory()
{
    char path[PATH_MAX] = {};
    // readlink adds no terminator, so the text is built from the returned length; a failure gives
    // an empty directory.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    std::string text(path, static_cast<size_t>(length));
    return text.substr(0, text.rfind('/'));
}

char Separator() { return '/'; }

bool Load()
{
    // A second call reuses the handle, while a failed load is tried again.
    if (Library == nullptr)
        Library = dlopen((ProgramDirectory() + "/probe/ModuleProbe.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    return Library != nullptr;
}

std::string Text(const char* function)
{
    auto call = reinterpret_cast<int (*)(char*, int)>(dlsym(Library, function));
    char text[8192] = {};
    return (call != nullptr && call(text, sizeof text) >= 0) ? std::string(text) : std::string("(failed)");
}

int ReadInt(const char* section, const char* key, int defaultValue)
{
    auto call = reinterpret_cast<int (*)(const char*, const char*, int)>(dlsym(Library, "ProbeReadInt"));
    // The odd value lets a test tell a missing function from the default it passed in.
    return call != nullptr ? call(section, key, defaultValue) : -12345;
}

std::string DevicePath(int comNumber)
{
    auto call = reinterpret_cast<int (*)(int, char*, int)>(dlsym(Library, "ProbeDevicePath"));
    char text[8192] = {};
    return (call != nullptr && call(comNumber, text, sizeof text) >= 0) ? std::string(text) : std::string("(failed)");
}

}  // namespace Probe
