/*
 * Provides the shared services through Win32 calls. Text comes in as UTF-8, is widened for the
 * system call and goes back as UTF-8. The text functions ask for the needed size first and then
 * fetch into a buffer of that size, and any failure gives an empty string.
 */
#include "support/Platform.h"

#include <windows.h>

#include <vector>

#include "support/WideText_win.h"

namespace Platform {

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }
uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
uint64_t MonotonicMs() { return GetTickCount64(); }

// Read wide: the ANSI form of a value outside the code page has "?" in place of letters.
std::string EnvironmentText(const char* name)
{
    try {
        std::wstring wideName;
        if (name == nullptr || !WideText::FromUtf8(name, wideName))
            return std::string();
        // With no buffer the call returns the size including the terminator: 4 for "abc", 0 for a
        // variable that is not set.
        const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
        if (needed == 0)
            return std::string();
        std::vector<wchar_t> value(needed);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
        // Success returns the length without the terminator, 3 for "abc". If the variable grew
        // between the two calls, the result is the new size, not below needed, and the buffer
        // holds no usable value.
        return length < needed ? WideText::ToUtf8(value.data(), length) : std::string();
    } catch (...) {
        return std::string();
    }
}

std::string AbsoluteDirectory(const std::string& path)
{
    try {
        std::wstring wide;
        if (path.empty() || !WideText::FromUtf8(path, wide))
            return std::string();
        // The wide GetFullPathName has no MAX_PATH limit.
        const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        if (needed == 0)
            return std::string();
        std::vector<wchar_t> full(needed);
        const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
        if (length == 0 || length >= needed)
            return std::string();
        const std::string absolute = WideText::ToUtf8(full.data(), length);
        // GetFullPathNameW only works on the text, so whether the directory exists is asked here.
        const DWORD attributes = GetFileAttributesW(WideText::FilePath(absolute).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return std::string();
        return absolute;
    } catch (...) {
        return std::string();
    }
}

}  // namespace Platform
