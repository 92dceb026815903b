/*
 * Does the log's file work through a Win32 handle stored as an integer in Handle.
 * INVALID_HANDLE_VALUE marks the closed state, and the methods test for it before they touch the
 * file. The handle's own file pointer links the seeks to the next write.
 */
#include "support/LogFile.h"

#include <windows.h>

#include <string>

#include "support/WideText_win.h"

static HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

LogFile::LogFile() : Handle(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) {}

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const char* path, bool truncate)
{
    Close();
    // Other programs may read, write, move and delete the file while it is open.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The path is UTF-8 (see WideText): the ANSI call would miss a folder outside the code
    // page and one longer than MAX_PATH.
    const std::wstring wide = WideText::FilePath(path != nullptr ? path : "");
    // An empty wide path counts as a failed open; the Close above has already let go of any
    // earlier file.
    if (wide.empty())
        return false;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                              truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    Handle = reinterpret_cast<intptr_t>(file);
    return true;
}

void LogFile::Close()
{
    if (IsOpen())
        CloseHandle(AsHandle(Handle));
    // Resetting the value makes a second Close harmless, as when the destructor follows an
    // explicit one.
    Handle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

bool LogFile::IsOpen() const { return AsHandle(Handle) != INVALID_HANDLE_VALUE; }

int64_t LogFile::Length()
{
    LARGE_INTEGER size{};
    if (!IsOpen() || !GetFileSizeEx(AsHandle(Handle), &size))
        return -1;
    return size.QuadPart;
}

bool LogFile::SeekToStart()
{
    LARGE_INTEGER zero{};
    return IsOpen() && SetFilePointerEx(AsHandle(Handle), zero, nullptr, FILE_BEGIN);
}

bool LogFile::SeekToEnd()
{
    LARGE_INTEGER zero{};
    // Moving by zero from FILE_END puts the pointer at the current length, so the next write
    // appends.
    return IsOpen() && SetFilePointerEx(AsHandle(Handle), zero, nullptr, FILE_END);
}

size_t LogFile::Write(const char* data, size_t size)
{
    DWORD written = 0;
    if (!IsOpen() || !WriteFile(AsHandle(Handle), data, static_cast<DWORD>(size), &written, nullptr))
        return 0;
    return written;
}

bool LocalTimeNow(std::tm& out)
{
    std::time_t now = std::time(nullptr);
    // The Microsoft form takes the destination first and returns 0 on success.
    return localtime_s(&out, &now) == 0;
}
