/*
 * Runs a child through posix_spawn and polls for its end until a deadline. Pid holds the one piece
 * of state: positive while a child is still to be reaped, -1 otherwise. Wait and Kill both reset
 * it after reaping, so the destructor never signals a process id that the system may have reused.
 */
#include "ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of all, which must not change or grow until the spawn
    // returns.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    Pid = pid;
    return true;
}

bool ChildProcess::Wait(int timeoutMs, int& exitCode)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Pid > 0) {
        int status = 0;
        const pid_t done = waitpid(static_cast<pid_t>(Pid), &status, WNOHANG);
        if (done == static_cast<pid_t>(Pid)) {
            Pid = -1;
            // A child ended by a signal reports 128 plus its number, so SIGKILL gives 137.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Kill();
    return false;
}

std::string ChildProcess::SelfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminator, so its length bounds the string.
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

void ChildProcess::Kill()
{
    if (Pid <= 0) return;
    kill(static_cast<pid_t>(Pid), SIGKILL);
    int status = 0;
    waitpid(static_cast<pid_t>(Pid), &status, 0);
    Pid = -1;
}
