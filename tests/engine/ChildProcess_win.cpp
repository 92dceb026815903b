#include "ChildProcess.h"

#include <windows.h>

#include <cstdio>
#include <string>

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
        ShowStacks();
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

namespace {

// Runs a command line and returns what it wrote, at most `limit` bytes, waiting at most
// timeoutMs for it to end.
std::string Output(std::string line, size_t limit, DWORD timeoutMs)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return std::string();
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION info{};
    const bool started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info) != FALSE;
    CloseHandle(writeEnd);
    std::string text;
    if (started) {
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        char buffer[4096];
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;  // it ended
            if (available == 0) {
                if (GetTickCount64() >= deadline) break;
                Sleep(20);
                continue;
            }
            DWORD n = 0;
            if (!ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
            if (text.size() < limit) text.append(buffer, n);
        }
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    CloseHandle(readEnd);
    return text;
}

}  // namespace

// Where the tests run under Wine, its debugger shows where each thread of a program that
// hangs is: every backtrace of the process is printed before it is killed. Elsewhere the
// debugger is not there and nothing is printed.
void ChildProcess::ShowStacks()
{
    const std::string all = Output("winedbg --command \"bt all\"", 4 << 20, 60000);
    char own[32];
    std::snprintf(own, sizeof own, " in process %04lx ", static_cast<unsigned long>(GetProcessId(Process)));
    // Blocks begin with "Backtracing for thread <tid> in process <pid> (<file>):".
    bool inOwn = false;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        if (line.rfind("Backtracing for thread ", 0) == 0) inOwn = line.find(own) != std::string::npos;
        if (inOwn) std::printf("%s\n", line.c_str());
        at = end + 1;
    }
}

void ChildProcess::Kill()
{
    if (Process == nullptr) return;
    TerminateProcess(Process, 99);
    WaitForSingleObject(Process, 5000);
    CloseHandle(Process);
    Process = nullptr;
}
