#include "GammuRunner.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

GammuRunner::~GammuRunner()
{
    for (const std::string& file : Files) std::remove(file.c_str());
    if (!Dir.empty()) rmdir(Dir.c_str());
}

bool GammuRunner::Prepare(const std::string& gammu, const std::map<int, std::string>& devices, std::string& error)
{
    if (access(gammu.c_str(), X_OK) != 0) {
        error = "gammu not found at " + gammu + " (Debian package gammu)";
        return false;
    }
    Gammu = gammu;
    char dir[] = "/tmp/morvik-bench-gammu.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        error = "cannot make a folder in /tmp";
        return false;
    }
    Dir = dir;
    for (const auto& device : devices) {
        const std::string rc = Dir + "/gammurc" + std::to_string(device.first);
        std::ofstream(rc) << "[gammu]\ndevice = " << device.second << "\nconnection = at\n";
        Files.push_back(rc);
    }
    return true;
}

pid_t GammuRunner::Start(int com, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {Gammu, "-c", Dir + "/gammurc" + std::to_string(com)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    // Its own HOME (no user's gammurc or history), a UTF-8 locale for the text.
    std::vector<std::string> env = {"LC_ALL=C.UTF-8", "HOME=" + Dir};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.compare(0, 7, "LC_ALL=") != 0 && v.compare(0, 5, "HOME=") != 0) env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, Gammu.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int GammuRunner::Wait(pid_t pid, int64_t& cpuUs)
{
    int status = 0;
    rusage usage{};
    cpuUs = 0;
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    const auto us = [](const timeval& t) { return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_usec; };
    cpuUs = us(usage.ru_utime) + us(usage.ru_stime);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string GammuRunner::WriteBatch(int com, int count, const std::string& phone, const std::string& text)
{
    const std::string path = Dir + "/batch" + std::to_string(com);
    std::ofstream batch(path);
    for (int i = 0; i < count; ++i) batch << "sendsms TEXT " << phone << " -text " << text << "\n";
    Files.push_back(path);
    return path;
}
