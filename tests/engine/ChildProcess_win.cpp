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
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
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

void ChildProcess::Kill()
{
    if (Process == nullptr) return;
    TerminateProcess(Process, 99);
    WaitForSingleObject(Process, 5000);
    CloseHandle(Process);
    Process = nullptr;
}
