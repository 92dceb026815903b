/*
 * Runs gammu-smsd as a daemon on one modem, with its settings, log and message folders under one
 * folder in /tmp. Prepare writes the smsdrc that Start passes on, so it comes first. While the
 * process runs, InboxFiles shows how many messages have arrived. Stop, which the destructor also
 * calls, ends and reaps it before the folder is deleted.
 */
#include "GammuSmsd.h"

#include "GammuSpawn.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const Folders[] = {"inbox", "outbox", "sent", "error"};

}  // namespace

GammuSmsd::~GammuSmsd()
{
    Stop();
    std::error_code ignored;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, ignored);
}

bool GammuSmsd::Prepare(const std::string& smsd, const std::string& device, int receiveFrequency,
                        std::string& error)
{
    if (access(smsd.c_str(), X_OK) != 0) {
        error = "gammu-smsd not found at " + smsd + " (Debian package gammu-smsd)";
        return false;
    }
    Smsd = smsd;
    char dir[] = "/tmp/morvik-bench-smsd.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        error = "cannot make a folder in /tmp";
        return false;
    }
    Dir = dir;
    std::ofstream rc(Dir + "/smsdrc");
    rc << "[gammu]\ndevice = " << device << "\nconnection = at\n\n[smsd]\nservice = files\n";
    for (const char* folder : Folders) {
        mkdir((Dir + "/" + folder).c_str(), 0700);
        // The key is not always the folder's name: inbox gives "inboxpath", but sent gives
        // "sentsmspath" and error "errorsmspath".
        const std::string key = std::string(folder) == "sent" ? "sentsms" : std::string(folder) == "error" ? "errorsms" : folder;
        rc << key << "path = " << Dir << "/" << folder << "/\n";
    }
    rc << "logfile = " << Dir << "/smsd.log\ndebuglevel = 0\nCheckSecurity = 0\nCheckBattery = 0\n"
          "CheckSignal = 0\nCheckNetwork = 0\nHardResetFrequency = 0\nResetFrequency = 0\nStatusFrequency = 0\n";
    if (receiveFrequency > 0) rc << "ReceiveFrequency = " << receiveFrequency << "\n";
    // Closed before the test, so that a failure to flush the buffered text counts as well.
    rc.close();
    if (!rc) {
        error = "cannot write " + Dir + "/smsdrc";
        return false;
    }
    return true;
}

bool GammuSmsd::Start(std::string& error)
{
    Process = SpawnGammu(Smsd, {"-c", Dir + "/smsdrc"}, Dir, true);
    if (Process <= 0) error = "gammu-smsd did not start";
    return Process > 0;
}

void GammuSmsd::Stop()
{
    // Also the way out of a second Stop, since Process is -1 after the first.
    if (Process <= 0) return;
    kill(Process, SIGTERM);
    int status = 0;
    // 150 looks, 100 ms apart, are the 15 s.
    for (int i = 0; i < 150; ++i) {
        if (waitpid(Process, &status, WNOHANG) == Process) {
            Process = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(Process, SIGKILL);
    waitpid(Process, &status, 0);
    Process = -1;
}

int GammuSmsd::InboxFiles() const
{
    DIR* dir = opendir((Dir + "/inbox").c_str());
    if (dir == nullptr) return 0;
    int files = 0;
    // Names with a leading dot are left out, "." and ".." among them.
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++files;
    closedir(dir);
    return files;
}
