#include "ChildProcess.h"

#include <windows.h>

ChildProcess::~ChildProcess()
{
    Kill();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string line = "\"" + program + "\"";
    for (const std::string& a : arguments) line += " \"" + a + "\"";
    // The child writes to the same output as this program.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    Process = info.hProcess;
    return true;
}

bool ChildProcess::Wait(int timeoutMs, int& exitCode)
{
    if (Process == nullptr) return false;
    if (WaitForSingleObject(Process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        Kill();
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(Process, &code);
    exitCode = static_cast<int>(code);
    CloseHandle(Process);
    Process = nullptr;
    return true;
}

std::string ChildProcess::SelfPath()
{
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

void ChildProcess::Kill()
{
    if (Process == nullptr) return;
    TerminateProcess(Process, 99);
    WaitForSingleObject(Process, 5000);
    CloseHandle(Process);
    Process = nullptr;
}
