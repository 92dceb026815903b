/*
 * Both conversions first ask the system for the output length, then convert into a buffer of
 * exactly that size. FilePath runs on FromUtf8 and then picks a prefix from the length and shape
 * of the result. No exception leaves these functions; failures come back as false or an empty
 * string.
 */
#include "support/WideText_win.h"

#include <windows.h>

namespace WideText {

bool FromUtf8(const std::string& text, std::wstring& wide)
{
    try {
        wide.clear();
        if (text.empty())
            return true;
        const int size = static_cast<int>(text.size());
        // The explicit size keeps a terminating NUL out of the count. With the flag, ill-formed
        // bytes give length 0 and so false, not replacement characters.
        const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
        if (length <= 0)
            return false;
        wide.resize(static_cast<size_t>(length));
        return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], length) == length;
    } catch (...) {
        wide.clear();
        return false;
    }
}

std::string ToUtf8(const wchar_t* text, size_t length)
{
    try {
        if (text == nullptr || length == 0)
            return std::string();
        const int size = static_cast<int>(length);
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0)
            return std::string();
        std::string utf8(static_cast<size_t>(bytes), '\0');
        if (WideCharToMultiByte(CP_UTF8, 0, text, size, &utf8[0], bytes, nullptr, nullptr) != bytes)
            return std::string();
        return utf8;
    } catch (...) {
        return std::string();
    }
}

std::wstring FilePath(const std::string& path)
{
    try {
        std::wstring wide;
        if (!FromUtf8(path, wide))
            return std::wstring();
        // MAX_PATH counts the terminating NUL; a directory may take 12 less (an 8.3 name).
        if (wide.size() < MAX_PATH - 12 || wide.compare(0, 4, L"\\\\?\\") == 0)
            return wide;
        // With MAX_PATH at 260, 247 units stay as they are and 248 get the prefix. Relative paths
        // match neither shape and pass unchanged.
        if (wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\')
            return L"\\\\?\\" + wide;
        // \\server\share becomes \\?\UNC\server\share, so the two leading backslashes are dropped;
        // device paths (\\.\) are left out.
        if (wide.compare(0, 2, L"\\\\") == 0 && wide.compare(0, 4, L"\\\\.\\") != 0)
            return L"\\\\?\\UNC\\" + wide.substr(2);
        return wide;
    } catch (...) {
        return std::wstring();
    }
}

}  // namespace WideText
