/*
 * Runs a child inside a job object so that its own descendants end with it. Start creates the job,
 * then the suspended process, joins the two and only then lets the child run. Wait and Kill both
 * give up the process handle first and the job after it, and null each, so the destructor can
 * follow either of them.
 */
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
    // The child ends with this program, also when this one is killed (a test's time-out):
    // Wine starts it outside this process's tree, where the killer does not look.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    // The job is optional: when it cannot be created, configured or joined, the child still runs,
    // without that cleanup.
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(job);
            job = nullptr;
        }
    }
    // The child writes to the same output as this program.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // Suspended, the child cannot start a process of its own before it is in the job. Handle
    // inheritance is on so that the standard handles above work in it.
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &info)) {
        if (job != nullptr) CloseHandle(job);
        return false;
    }
    if (job != nullptr && !AssignProcessToJobObject(job, info.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    Process = info.hProcess;
    Job = job;
    return true;
}

bool ChildProcess::Wait(int timeoutMs, int& exitCode)
{
    if (Process == nullptr) return false;
    // A time-out leaves exitCode untouched.
    if (WaitForSingleObject(Process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        Kill();
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(Process, &code);
    exitCode = static_cast<int>(code);
    CloseHandle(Process);
    Process = nullptr;
    // Even after a normal exit, closing the job ends processes the child left behind.
    CloseJob();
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
    if (Process != nullptr) {
        TerminateProcess(Process, 99);
        // TerminateProcess only requests the end, so this waits for it, at most five seconds.
        WaitForSingleObject(Process, 5000);
        CloseHandle(Process);
        Process = nullptr;
    }
    CloseJob();
}

// Ends whatever the child started that is still running.
void ChildProcess::CloseJob()
{
    if (Job == nullptr) return;
    CloseHandle(Job);
    Job = nullptr;
}
