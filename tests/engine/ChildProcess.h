#pragma once

#include <string>
#include <vector>

// A program started with arguments, waited for with a bound, killed when it overstays.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::string& program, const std::vector<std::string>& arguments);
    // The running program's own file.
    static std::string SelfPath();
    // True with the exit code when the program ended within timeoutMs; else it is killed
    // and the result is false.
    bool Wait(int timeoutMs, int& exitCode);

private:
    void Kill();
    void CloseJob();

    long long Pid = -1;    // POSIX process id
    void* Process = nullptr;  // Windows process handle
    void* Job = nullptr;      // Windows job that ends the child when it is closed
};
