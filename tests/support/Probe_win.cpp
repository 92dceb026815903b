/*
 * Gives the tests the same probe calls on Windows, through LoadLibraryA and GetProcAddress. One
 * handle, filled by Load, serves the later lookups; a function that cannot be found turns into a
 * fixed failure result.
 */
#include "Probe.h"

#include <windows.h>

namespace Probe {

namespace {

HMODULE Library = nullptr;

FARPROC Function(const char* name) { return Library != nullptr ? GetProcAddress(Library, name) : nullptr; }

}  // namespace

std::string ProgramDirectory()
{
    char path[MAX_PATH * 4] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit makes the call return the full buffer size, so a path cut short is
    // refused too.
    if (length == 0 || length >= sizeof path)
        return std::string();
    std::string text(path, length);
    return text.substr(0, text.rfind('\\'));
}

char Separator() { return '\\'; }

bool Load()
{
    if (Library == nullptr)
        Library = LoadLibraryA((ProgramDirectory() + "\\probe\\ModuleProbe.dll").c_str());
    return Library != nullptr;
}

std::string Text(const char* function)
{
    auto call = reinterpret_cast<int (*)(char*, int)>(reinterpret_cast<void*>(Function(function)));
    char text[8192] = {};
    return (call != nullptr && call(text, sizeof text) >= 0) ? std::string(text) : std::string("(failed)");
}

int ReadInt(const char* section, const char* key, int defaultValue)
{
    auto call = reinterpret_cast<int (*)(const char*, const char*, int)>(
        reinterpret_cast<void*>(Function("ProbeReadInt")));
    return call != nullptr ? call(section, key, defaultValue) : -12345;
}

// Keeps the function of the shared header defined here; the number is ignored.
std::string DevicePath(int) { return std::string("(not on Windows)"); }

}  // namespace Probe
