// morvik-send.exe under Wine with a text outside the ANSI code page on its command line: the
// tool takes its arguments as UTF-16 and hands the text over in the library's code page
// (UTF-8 with [Text] CodePage=65001), and a character that code page cannot carry is the
// tool's error (status 2, naming it), not a silent "?".
#include <windows.h>

#include <string>

#include "HostDir.h"
#include "HostLibrary.h"
#include "SimFixture.h"

namespace {

std::wstring Wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

std::string ReadAll(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    std::string text;
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

class E2eSendTool : public SimFixture {
protected:
    // Runs the tool on the library in dir with the text; its exit status, and its standard
    // error in errors.
    int Send(const HostDir& dir, const std::string& text, std::string& errors)
    {
        const std::wstring errorFile = Wide(dir.FilePath("stderr.txt"));
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        const HANDLE error = CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                         0, nullptr);
        EXPECT_NE(error, INVALID_HANDLE_VALUE);
        std::wstring line = L"\"" + Wide(HostLibrary::NativePath(MORVIK_SEND_TOOL)) + L"\" --library \"" +
                            Wide(dir.LibraryPath()) + L"\" 0 +4915551234567 \"" + Wide(text) + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = error;
        startup.hStdError = error;
        PROCESS_INFORMATION process = {};
        const BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                            &process);
        CloseHandle(error);
        EXPECT_NE(started, FALSE) << GetLastError();
        if (!started)
            return -1;
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        errors = ReadAll(errorFile);
        return static_cast<int>(status);
    }
};

TEST_F(E2eSendTool, TextsOutsideTheAnsiCodePageReachTheModemOrAreRefusedByName)
{
    const std::string mixed = "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Grüße Привет
    struct Row {
        const char* What;
        std::vector<std::string> TextLines;
        std::string Text;
        int Status;
        std::string Received;  // empty: nothing may be sent
        std::string Error;
    };
    const Row rows[] = {
        {"UTF-8 chosen", {"CodePage=65001"}, mixed, 0, mixed, ""},
        {"the ANSI code page 1252", {}, "Gr\xC3\xBC\xC3\x9F" "e", 0, "Gr\xC3\xBC\xC3\x9F" "e", ""},
        {"a character 1252 cannot carry", {}, mixed, 2, "", "TEXT has U+041F \"\xD0\x9F\" (character 7)"},
    };
    if (GetACP() != 1252)
        GTEST_SKIP() << "the cases need the ANSI code page 1252, not " << GetACP();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        Sim.Clear();
        HostDir::Settings settings;
        settings.TextLines = row.TextLines;
        HostDir dir(MORVIK_LIBRARY_FILE, settings);
        std::string errors;
        EXPECT_EQ(Send(dir, row.Text, errors), row.Status) << errors;
        if (!row.Error.empty()) {
            EXPECT_NE(errors.find(row.Error), std::string::npos) << errors;
        }
        const std::vector<SimRecord> messages = Messages(1);
        if (row.Received.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u) << errors;
            EXPECT_EQ(messages[0].text, row.Received);
        }
    }
}

}  // namespace
