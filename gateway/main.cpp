// morvik-gateway: a queue of messages in a database, sent through the Morvik library.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>

#include "CommandLine.h"
#include "Gateway.h"
#include "GatewaySettings.h"
#include "IniFile.h"
#include "Log.h"
#include "MorvikLibrary.h"
#include "SqlStorage.h"
#include "StatusPrinter.h"

namespace {

// Morvik.ini where the library looks for it: MORVIK_HOME when that is a directory, else
// beside the library file.
std::string SettingsPath(const std::string& libraryFile)
{
    // An empty MORVIK_HOME counts as unset. The directory need not contain Morvik.ini: once it
    // exists, the path beside the library is no longer considered.
    const char* home = std::getenv("MORVIK_HOME");
    struct stat info {};
    if (home != nullptr && *home != '\0' && stat(home, &info) == 0 && S_ISDIR(info.st_mode))
        return std::string(home) + "/Morvik.ini";
    const size_t slash = libraryFile.rfind('/');
    // A library at /opt/m/lib.so gives /opt/m/Morvik.ini; a bare file name gives ./Morvik.ini.
    return (slash == std::string::npos ? std::string(".") : libraryFile.substr(0, slash)) + "/Morvik.ini";
}

std::string HostName()
{
    char name[256] = {};
    // The length leaves out the last byte, which stays zero, so even a host name cut to fit ends
    // in a NUL.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "gateway";
    return name;
}

// Runs until Gateway::Run returns, and its result becomes the exit code. Each setup failure is
// logged and returns 1, while a StorageError passes through to main.
int RunGateway(const CommandLine& line)
{
    // Only the gateway's own loop takes the stop signals: every thread started from here
    // on inherits the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    MorvikLibrary api;
    std::string error;
    const std::string library = line.Library.empty() ? MORVIK_DEFAULT_LIBRARY : line.Library;
    // The receiving and port-state functions are used when the library has them.
    if (!api.Load(library, {"OpenSms", "SendSms", "GetSmsError", "FreeSmsRes", "GetSmsOutcome", "GetSmsLostOutcomes"},
                  "one without per-message outcomes", error)) {
        LogLine("the library " + library + " did not load: " + error);
        return 1;
    }
    // The library must be loaded first, because the fallback location comes from the path it
    // reports.
    const std::string settingsPath = SettingsPath(api.File());
    IniFile ini;
    ini.Load(settingsPath);
    GatewaySettings settings;
    if (!ReadGatewaySettings(ini, settings, error)) {
        LogLine(settingsPath + ": " + error);
        return 1;
    }
    // Values from the command line are applied after the file's, so they win. The name has a third
    // source, the host name, used when both are empty.
    if (!line.Database.empty()) settings.Database = line.Database;
    if (!line.Name.empty()) settings.Name = line.Name;
    if (settings.Name.empty()) settings.Name = HostName();
    if (!line.Ports.empty() && !ParsePorts(line.Ports, settings.Ports)) {
        LogLine("--ports " + line.Ports + ": not a list of ports 0 to 31");
        return 1;
    }
    // Checked only after both sources are merged, so either one alone is enough.
    if (settings.Database.empty()) {
        LogLine("no database: --database, or Database= in [Gateway] of " + settingsPath);
        return 1;
    }
    if (settings.Ports.empty()) {
        LogLine("no ports: --ports, or the devices of [Devices] in " + settingsPath);
        return 1;
    }
    // Declared before the gateway, which is given a reference to it: locals are destroyed in
    // reverse order, so the storage outlives the gateway.
    std::unique_ptr<Storage> storage = OpenStorage(settings.Database, settings.StatementMs);
    Gateway gateway(*storage, api, settings, stop);
    return gateway.Run();
}

// Loads neither the library nor Morvik.ini, so the database comes from the command line alone.
int Queue(const CommandLine& line)
{
    std::unique_ptr<Storage> storage = OpenStorage(line.Database);
    storage->Migrate();
    NewMessage message;
    message.Phone = line.Phone;
    message.Text = line.Text;
    message.Port = line.Port;
    message.Gateway = line.Gateway;
    message.Priority = line.Priority;
    message.Reference = line.Reference;
    // Standard output gets the result only once Queue has returned; a StorageError leaves it empty
    // and makes main return 1.
    std::cout << storage->Queue(message) << std::endl;
    return 0;
}

int Status(const CommandLine& line)
{
    std::unique_ptr<Storage> storage = OpenStorage(line.Database);
    storage->Migrate();
    std::cout << FormatStatus(storage->Status(), line.Json) << std::flush;
    return 0;
}

} // namespace

// Exit codes are 2 for a bad command line and 1 for an exception; otherwise the command's own
// result.
int main(int argc, char** argv)
{
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, line, error)) {
        std::cerr << "morvik-gateway: " << error << "\n" << Usage();
        return 2;
    }
    try {
        if (line.Command == "queue") return Queue(line);
        if (line.Command == "status") return Status(line);
        // Whatever command the parser accepts besides the two above starts the gateway, so a new
        // command needs its test before this line.
        return RunGateway(line);
    } catch (const StorageError& failure) {
        LogLine(std::string("database: ") + failure.what());
    } catch (const std::bad_alloc&) {
        // This handler must stay above the one for std::exception, its base class, since the first
        // match wins.
        LogLine("out of memory");
    } catch (const std::exception& failure) {
        LogLine(std::string("failed: ") + failure.what());
    }
    return 1;
}
