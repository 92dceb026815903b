#include "support/ModuleFile.h"

#include <windows.h>

#include <vector>

namespace ModuleFile {

namespace {

// Any function of this module will do: the loader finds the module that contains it.
void Anchor() {}

// The longest path that Windows knows of.
const DWORD LongestPath = 32768;

}  // namespace

std::string Path()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&Anchor)), &module))
        return std::string();
    // A name that fills the buffer may have been cut: grow it until the whole name fits, so
    // that a cut path never stands for the module's directory.
    for (DWORD size = MAX_PATH; size <= LongestPath; size *= 2) {
        std::vector<char> buffer(size);
        DWORD length = GetModuleFileNameA(module, buffer.data(), size);
        if (length == 0)
            return std::string();
        if (length < size)
            return std::string(buffer.data(), length);
    }
    return std::string();
}

char Separator() { return '\\'; }

}  // namespace ModuleFile
