// The library in a folder whose name is not in the ANSI code page (Cyrillic, CJK, accented
// letters), or one longer than MAX_PATH, and MORVIK_HOME naming such a folder: the settings
// beside it are read and the trace log is written there. The module probe (the support code
// in a DLL of its own) is loaded as a host loads the library.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Probe.h"

namespace {

std::string Utf8(const std::wstring& text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

// The "\\?\" form takes every length the test makes.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

bool WriteWide(const std::wstring& path, const std::string& content)
{
    // CREATE_ALWAYS replaces an earlier file. The share mode of 0 keeps others out until
    // CloseHandle, so the file must be closed before the module reads it.
    const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL done = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    // A write that stored fewer bytes than asked counts as a failure.
    return done && written == content.size();
}

std::string ReadWide(const std::wstring& path)
{
    // FILE_SHARE_WRITE is needed because the module may still hold its log open for writing;
    // without it Windows would refuse this open.
    const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened looks like an empty one, so a search for a line in it simply
    // finds nothing.
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

// A folder tree under the temporary directory, removed with what it holds.
class WideTree {
public:
    WideTree()
    {
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        // The temporary path already ends in a backslash. Process id and tick count keep runs
        // apart that overlap or follow each other.
        Root = std::wstring(temp, length) + L"morvik-unicode-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64());
        CreateDirectoryW(Long(Root).c_str(), nullptr);
    }
    ~WideTree() { Remove(Root); }

    // Makes root\relative, level by level.
    std::wstring Make(const std::wstring& relative)
    {
        std::wstring path = Root;
        size_t begin = 0;
        // For "home\Name" the first round takes "home" and sets begin to 5, the second takes
        // "Name" and moves begin past the size, which ends the loop.
        while (begin <= relative.size()) {
            size_t end = relative.find(L'\\', begin);
            if (end == std::wstring::npos)
                end = relative.size();
            path += L"\\" + relative.substr(begin, end - begin);
            // The result is ignored because a level may exist already, as "home" does from the
            // second folder on.
            CreateDirectoryW(Long(path).c_str(), nullptr);
            begin = end + 1;
        }
        return path;
    }

private:
    // Empties a folder before removing it, since RemoveDirectoryW takes only empty ones, and calls
    // itself for each subfolder.
    static void Remove(const std::wstring& path)
    {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW(Long(path + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // Without this the recursion would enter the same folder again or climb into its
                // parent.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring child = path + L"\\" + name;
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    Remove(child);
                else
                    DeleteFileW(Long(child).c_str());
            } while (FindNextFileW(find, &found));
            // The search handle must be closed before the removal below, as it keeps the folder in
            // use.
            FindClose(find);
        }
        RemoveDirectoryW(Long(path).c_str());
    }

    std::wstring Root;
};

// The baud rate differs from the default of 9600 passed by the tests, so the value returned tells
// whether the file was read.
const char* const Settings = "[Port]\r\nbaud=4800\r\n[OutputInfoToFile]\r\nToFile=1\r\n";

struct Folder {
    const char* What;
    std::wstring Name;
};

std::vector<Folder> Folders()
{
    std::wstring deep;
    for (int level = 0; level < 3; ++level)
        deep += (level > 0 ? L"\\" : L"") + std::wstring(100, static_cast<wchar_t>(L'a' + level));
    return {{"Cyrillic", L"\u041C\u043E\u0434\u0435\u043C"},  // Модем
            {"accented", L"Caf\u00E9"},
            {"CJK", L"\u6570\u636E"},  // 数据
            {"longer than MAX_PATH", deep + L"\\Caf\u00E9"}};
}

using ReadIntFunction = int (*)(const char*, const char*, int);
using LogFunction = int (*)(const char*);
using TextFunction = int (*)(char*, int);

template <typename F>
F Export(HMODULE module, const char* name)
{
    // GetProcAddress gives null for a name the module does not export, so callers test the pointer
    // before they use it.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string ExportText(HMODULE module, const char* name)
{
    std::vector<char> text(70000);
    const TextFunction call = Export<TextFunction>(module, name);
    // A missing export and a negative result both become "(failed)", which no comparison with a
    // real path can match.
    return (call != nullptr && call(text.data(), static_cast<int>(text.size())) >= 0) ? std::string(text.data())
                                                                                      : std::string("(failed)");
}

// Settings read and the log written in folder, by the probe loaded as module.
void ExpectSettingsAndLogIn(HMODULE module, const std::wstring& folder, const char* line)
{
    // The settings must be in place before the module is asked, because they also switch the log
    // on.
    ASSERT_TRUE(WriteWide(folder + L"\\Morvik.ini", Settings));
    EXPECT_EQ(ExportText(module, "ProbeSettingsPath"), Utf8(folder) + "\\Morvik.ini");
    const ReadIntFunction readInt = Export<ReadIntFunction>(module, "ProbeReadInt");
    const LogFunction log = Export<LogFunction>(module, "ProbeLog");
    ASSERT_NE(readInt, nullptr);
    ASSERT_NE(log, nullptr);
    // 4800 comes from the file; 9600 would be the default handed in here.
    EXPECT_EQ(readInt("Port", "baud", 9600), 4800) << "the settings were not read";
    EXPECT_EQ(log(line), 1) << "the trace log did not open";
    EXPECT_NE(ReadWide(folder + L"\\MorvikOut.txt").find(line), std::string::npos) << "the line is not in the log";
}

TEST(UnicodePaths, MorvikHomeNamingAFolderOutsideTheCodePage)
{
    ASSERT_TRUE(Probe::Load());
    // Finds the probe only because Load has brought it in. The handle adds no reference, so it
    // must not be freed here.
    const HMODULE probe = GetModuleHandleA((Probe::ProgramDirectory() + "\\probe\\ModuleProbe.dll").c_str());
    ASSERT_NE(probe, nullptr);
    WideTree tree;
    for (const Folder& folder : Folders()) {
        SCOPED_TRACE(folder.What);
        const std::wstring home = tree.Make(L"home\\" + folder.Name);
        // One loaded module serves all the folders, so it has to notice the changed variable each
        // time instead of keeping the first folder it found.
        ASSERT_NE(SetEnvironmentVariableW(L"MORVIK_HOME", home.c_str()), FALSE);
        ExpectSettingsAndLogIn(probe, home, "through MORVIK_HOME");
        // Passing null removes the variable, so that later tests do not see this folder. It is
        // reached even after a failed ASSERT in the helper, which leaves only the helper.
        SetEnvironmentVariableW(L"MORVIK_HOME", nullptr);
    }
}

TEST(UnicodePaths, LibraryInAFolderOutsideTheCodePage)
{
    // The probe is located through the wide path of the running program, so a test program in such
    // a folder finds it too. 32768 characters hold the longest path Windows allows.
    const std::wstring probe = [] {
        wchar_t path[32768] = {};
        const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
        std::wstring program(path, length);
        return program.substr(0, program.rfind(L'\\')) + L"\\probe\\ModuleProbe.dll";
    }();
    WideTree tree;
    for (const Folder& folder : Folders()) {
        SCOPED_TRACE(folder.What);
        const std::wstring dir = tree.Make(L"bin\\" + folder.Name);
        // Each folder gets its own copy, because the module looks for its files beside the DLL it
        // was loaded from.
        ASSERT_NE(CopyFileW(Long(probe).c_str(), Long(dir + L"\\ModuleProbe.dll").c_str(), FALSE), FALSE);
        // A program that is not long-path aware loads no DLL beyond MAX_PATH; the library
        // finds its folder and files all the same once loaded.
        const HMODULE module = LoadLibraryW(Long(dir + L"\\ModuleProbe.dll").c_str());
        ASSERT_NE(module, nullptr) << GetLastError();
        const std::string directory = ExportText(module, "ProbeModuleDirectory");
        // Windows may report the folder with or without the "\\?\" prefix, depending on how the
        // DLL was loaded, so both forms are accepted.
        EXPECT_TRUE(directory == Utf8(dir) || directory == "\\\\?\\" + Utf8(dir)) << directory;
        ExpectSettingsAndLogIn(module, directory.compare(0, 4, "\\\\?\\") == 0 ? Long(dir) : dir, "beside the DLL");
        // Unloading lets the tree delete the copy; a DLL that is still loaded cannot be deleted.
        FreeLibrary(module);
    }
}

// A settings file that another program holds without sharing: the defaults, told once in
// the trace log (not silence), and the settings again once it can be read.
TEST(UnicodePaths, ASettingsFileThatCannotBeReadIsToldOnce)
{
    ASSERT_TRUE(Probe::Load());
    const HMODULE probe = GetModuleHandleA((Probe::ProgramDirectory() + "\\probe\\ModuleProbe.dll").c_str());
    ASSERT_NE(probe, nullptr);
    WideTree tree;
    const std::wstring home = tree.Make(L"held");
    ASSERT_NE(SetEnvironmentVariableW(L"MORVIK_HOME", home.c_str()), FALSE);
    // Shows first that settings and log work in this folder, so a default value further down can
    // only come from the held file.
    ExpectSettingsAndLogIn(probe, home, "before");
    const ReadIntFunction readInt = Export<ReadIntFunction>(probe, "ProbeReadInt");
    const std::wstring settings = home + L"\\Morvik.ini";
    // With a share mode of 0 every other open of the file fails with error 32, the Windows sharing
    // violation, until the handle is closed.
    const HANDLE held = CreateFileW(Long(settings).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(readInt("Port", "baud", 9600), 9600);
    // The second failing read must give the default again but add no second message to the log.
    EXPECT_EQ(readInt("Port", "baud", 9600), 9600);
    CloseHandle(held);
    // The failure must not be remembered: the first read after the release returns the value from
    // the file again.
    EXPECT_EQ(readInt("Port", "baud", 9600), 4800);
    const std::string log = ReadWide(home + L"\\MorvikOut.txt");
    const std::string told = "Settings " + Utf8(settings) + " cannot be read (error 32: ";
    const size_t at = log.find(told);
    EXPECT_NE(at, std::string::npos) << log;
    // The search goes on one character behind the first hit. If there was none, at + 1 wraps round
    // to 0 and the whole text is searched again, again without a hit.
    EXPECT_EQ(log.find(told, at + 1), std::string::npos) << "told more than once: " << log;
    SetEnvironmentVariableW(L"MORVIK_HOME", nullptr);
}

}  // namespace
