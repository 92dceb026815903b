/*
 * Runs gammu as child processes on the simulated modems, from a folder of its own in /tmp. Prepare
 * has to succeed first, since it makes that folder and the gammurc files which Start picks by COM
 * number. The pid from Start goes to Wait, which reaps the process and reads its CPU time. The
 * paths of the gammurc and batch files are kept in Files for the destructor to remove.
 */
#include "GammuRunner.h"

#include "GammuSpawn.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

GammuRunner::~GammuRunner()
{
    // rmdir takes only an empty folder, so the files go first.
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
    std::vector<std::string> all = {"-c", Dir + "/gammurc" + std::to_string(com)};
    all.insert(all.end(), args.begin(), args.end());
    return SpawnGammu(Gammu, all, Dir, false);
}

int GammuRunner::Wait(pid_t pid, int64_t& cpuUs)
{
    int status = 0;
    rusage usage{};
    cpuUs = 0;
    // A failed start hands in -1, which wait4 would take as "any child", so it is turned away
    // before the call.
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
