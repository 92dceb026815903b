#include "support/ModuleFile.h"

#include <windows.h>

#include <vector>

#include "support/WideText_win.h"

namespace ModuleFile {

namespace {

// Any function of this module will do: the loader finds the module that contains it.
void Anchor() {}

// The longest path that Windows knows of.
const DWORD LongestPath = 32768;

}  // namespace

// Read wide and handed on as UTF-8: the ANSI form of a name outside the code page has "?"
// in place of its letters and names no file.
std::string Path()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&Anchor)), &module))
        return std::string();
    // A name that fills the buffer may have been cut: grow it until the whole name fits, so
    // that a cut path never stands for the module's directory.
    for (DWORD size = MAX_PATH; size <= LongestPath; size *= 2) {
        std::vector<wchar_t> buffer(size);
        DWORD length = GetModuleFileNameW(module, buffer.data(), size);
        if (length == 0)
            return std::string();
        if (length < size)
            return WideText::ToUtf8(buffer.data(), length);
    }
    return std::string();
}

char Separator() { return '\\'; }

}  // namespace ModuleFile
