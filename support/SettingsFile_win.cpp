#include "support/SettingsFile.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <utility>

#include "support/ProfileReader.h"
#include "support/SystemText_win.h"
#include "support/TraceLog.h"
#include "support/WideText_win.h"

// The file is opened wide and read by the library's own reader: the profile calls take an
// ANSI path (or a wide one of at most MAX_PATH), so a folder outside the ANSI code page or
// a long one would read as a missing file, silently.
namespace SettingsFile {

namespace {

// Far more than any settings file; a larger one is read up to here.
constexpr DWORD LongestFile = 1u << 20;

// Set once an unreadable settings file has been told, until it can be read again.
std::atomic<bool> UnreadableTold{false};

void TellUnreadable(const char* path, DWORD code)
{
    if (UnreadableTold.exchange(true))
        return;
    TraceLog::Instance().Print("Settings %s cannot be read (error %lu: %s): every setting keeps its default", path,
                               static_cast<unsigned long>(code), SystemText::ForCode(code).c_str());
}

// A file saved as UTF-16 (Notepad's "Unicode"), which the Windows profile reader also reads.
void FromUtf16(std::string& text)
{
    if (text.size() < 2 || static_cast<unsigned char>(text[0]) != 0xFF || static_cast<unsigned char>(text[1]) != 0xFE)
        return;
    std::wstring wide((text.size() - 2) / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[2 + 2 * i]) |
                                       (static_cast<unsigned char>(text[3 + 2 * i]) << 8));
    text = WideText::ToUtf8(wide.data(), wide.size());
}

// The whole file; false when it is missing (normal, silent) or cannot be read (told once).
bool ReadWhole(const char* path, std::string& text)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const std::wstring wide = WideText::FilePath(path);
    if (wide.empty())
        return false;
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            UnreadableTold.store(false);
        else
            TellUnreadable(path, code);
        return false;
    }
    DWORD code = ERROR_SUCCESS;
    try {
        char buffer[4096];
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
                code = GetLastError();
                break;
            }
            if (read == 0 || text.size() >= LongestFile)
                break;
            text.append(buffer, read);
        }
    } catch (...) {
        code = ERROR_NOT_ENOUGH_MEMORY;
    }
    CloseHandle(file);
    if (code != ERROR_SUCCESS) {
        TellUnreadable(path, code);
        return false;
    }
    UnreadableTold.store(false);
    FromUtf16(text);
    return true;
}

bool Find(const char* section, const char* key, const char* path, std::string& value)
{
    std::string text;
    return ReadWhole(path, text) && ProfileReader::FindInText(std::move(text), section, key, value);
}

}  // namespace

int32_t ReadInt(const char* section, const char* key, int32_t defaultValue, const char* path)
{
    try {
        std::string value;
        if (!Find(section, key, path, value))
            return defaultValue;
        return ProfileReader::ToInt(value, defaultValue);
    } catch (...) {
        return defaultValue;
    }
}

std::string ReadText(const char* section, const char* key, const char* defaultValue, const char* path)
{
    try {
        std::string value;
        if (Find(section, key, path, value))
            return value;
        return defaultValue != nullptr ? std::string(defaultValue) : std::string();
    } catch (...) {
        return std::string();
    }
}

}  // namespace SettingsFile
