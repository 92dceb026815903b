/*
 * Drives the SMS library as a host program would, through its exported functions. Load writes the
 * settings folder and loads the library, OpenPorts opens the modems, and then Send queues messages
 * whose ends TakeOutcome or WaitOutcome collects by polling. Shutdown frees the library's
 * resources. The destructor calls it too, so a benchmark may return early at any step.
 */
#include "LibraryHost.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "Clock.h"

LibraryHost::~LibraryHost()
{
    // The library is shut down before the settings folder it was given is removed.
    Shutdown();
    if (!Home.empty()) {
        std::remove((Home + "/Morvik.ini").c_str());
        std::remove((Home + "/MorvikOut.txt").c_str());
        rmdir(Home.c_str());
    }
}

bool LibraryHost::EngineLines(const std::string& mode, std::vector<std::string>& lines)
{
    static const std::map<std::string, std::vector<std::string>> modes = {
        {"classic", {"Pacing=1", "WorkerPerPort=0"}},
        {"classic-port", {"Pacing=1", "WorkerPerPort=1"}},
        {"fast", {"Pacing=0", "WorkerPerPort=0"}},
        {"fast-port", {"Pacing=0", "WorkerPerPort=1"}},
    };
    const auto found = modes.find(mode);
    // An unknown mode leaves lines as they were.
    if (found == modes.end()) return false;
    lines = found->second;
    return true;
}

bool LibraryHost::Load(const std::string& library, const std::string& mode, const std::map<int, std::string>& devices,
                       std::string& error, bool receive)
{
    std::vector<std::string> engine;
    if (!EngineLines(mode, engine)) {
        error = "unknown mode " + mode + " (classic, classic-port, fast, fast-port)";
        return false;
    }
    char dir[] = "/tmp/morvik-bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        error = "cannot make a settings folder in /tmp";
        return false;
    }
    Home = dir;
    std::ofstream ini(Home + "/Morvik.ini", std::ios::binary);
    ini << "[OutputInfoToFile]\r\nToFile=0\r\n[Engine]\r\n";
    for (const std::string& line : engine) ini << line << "\r\n";
    if (receive) ini << "[Receive]\r\nEnabled=1\r\n";
    ini << "[Devices]\r\n";
    for (int com = 1; com <= 32; ++com) {
        // All 32 COM numbers get a line. With only COM1 at /dev/pts/4, the list is COM1=/dev/pts/4
        // and then COM2 to COM32 at the no-device path.
        const auto device = devices.find(com);
        ini << "COM" << com << "=" << (device != devices.end() ? device->second : Home + "/no-device") << "\r\n";
    }
    ini.close();
    if (!ini) {
        error = "cannot write " + Home + "/Morvik.ini";
        return false;
    }
    // The library reads its settings at its start, from the folder this names.
    setenv("MORVIK_HOME", Home.c_str(), 1);
    if (!Library.Load(library, {"OpenSms", "SendSms", "GetSmsError", "FreeSmsRes", "GetSmsOutcome"},
                      "one without per-message outcomes", error))
        return false;
    // Set before the check below, so that the library is still freed when that check fails.
    Loaded = true;
    if (receive && Library.GetSmsReceived == nullptr) {
        error = "the library has no function GetSmsReceived";
        return false;
    }
    return true;
}

bool LibraryHost::OpenPorts(int count, std::string& error)
{
    // One slot per port: each thread writes its own element and the vector does not grow, so no
    // lock is needed. The lambda takes port by value because the loop goes on changing it.
    std::vector<int32_t> opened(static_cast<size_t>(count), 0);
    std::vector<std::thread> openers;
    for (int port = 0; port < count; ++port)
        openers.emplace_back([this, port, &opened] { opened[port] = Library.OpenSms(port); });
    // The slots may be read only after the joins, and a thread left unjoined at the return would
    // end the program.
    for (std::thread& opener : openers) opener.join();
    for (int port = 0; port < count; ++port) {
        if (opened[port] != 1) {
            error = "port " + std::to_string(port) + " did not open";
            return false;
        }
    }
    // The code is the process's last one, from any opening: 6 when a modem did not answer.
    if (Library.GetSmsError() != 0) {
        error = "a modem did not answer its opening (error code " + std::to_string(Library.GetSmsError()) + ")";
        return false;
    }
    return true;
}

bool LibraryHost::Send(int32_t port, int32_t tag, const std::string& phone, const std::string& text)
{
    return Library.SendSms(port, tag, phone.c_str(), text.c_str()) == 1;
}

bool LibraryHost::TakeOutcome(Outcome& outcome)
{
    // The function fills all six values; sent, pieces and cause are not passed on.
    int32_t port = 0, tag = 0, result = 0, sent = 0, pieces = 0, cause = 0;
    if (Library.GetSmsOutcome(&port, &tag, &result, &sent, &pieces, &cause) != 1) return false;
    // Read right after the call, so that the stamp is as near as possible to the hand-over.
    outcome.ReadUs = BenchClock::NowUs();
    outcome.Port = port;
    outcome.Tag = tag;
    outcome.Result = result;
    return true;
}

bool LibraryHost::WaitOutcome(Outcome& outcome, int64_t pollUs, int64_t deadlineUs)
{
    for (;;) {
        // The outcome is looked for before the clock, so even a deadline already past gets one
        // try. An outcome can be noticed up to about pollUs late.
        if (TakeOutcome(outcome)) return true;
        if (BenchClock::NowUs() >= deadlineUs) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(pollUs));
    }
}

bool LibraryHost::TakeReceived(std::string& text)
{
    int32_t port = -1;
    char sender[64] = {}, sentAt[32] = {}, buffer[1024] = {};
    // The function is optional in the library: Load insists on it only when receiving was asked
    // for.
    if (Library.GetSmsReceived == nullptr ||
        Library.GetSmsReceived(&port, sender, sizeof sender, buffer, sizeof buffer, sentAt, sizeof sentAt) != 1)
        return false;
    text = buffer;
    return true;
}

void LibraryHost::Shutdown()
{
    // Makes a second call harmless, as when the destructor follows an explicit Shutdown.
    if (!Loaded) return;
    Library.FreeSmsRes();
    Loaded = false;
}
