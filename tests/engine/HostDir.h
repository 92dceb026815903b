#pragma once

#include <string>
#include <vector>

// A fresh directory for one load of the library, as a host installs it: the library file,
// its Morvik.ini, and the trace log MorvikOut.txt that the library writes there.
class HostDir {
public:
    struct Settings {
        int ToFile = 1;
        int Override = 1;
        // Lines of the [Port] section, e.g. "baud=19200"; none gives the defaults.
        std::vector<std::string> PortLines;
        // Lines of the [Text] section, e.g. "Concatenate=1"; none gives the defaults.
        std::vector<std::string> TextLines;
        // Lines of the [Receive] section, e.g. "Enabled=1"; none: receiving off.
        std::vector<std::string> ReceiveLines;
        // Lines of the [Engine] section (besides those of MORVIK_TEST_ENGINE).
        std::vector<std::string> EngineLines;
        // On Linux a [Devices] section maps COM<k> to the simulator's pty for every modem
        // the simulator has, and every other COM number to a path that does not exist (no
        // test may reach a real /dev/ttyS*).
        bool Devices = true;
        // Not empty: [Devices] maps every COM<k> to DevicesDir/COM<k> instead, the
        // simulator's links directory, where a modem keeps its path across a replug.
        std::string DevicesDir;
    };

    // Copies libraryFile (a build-tree path) into a new temporary directory.
    explicit HostDir(const std::string& libraryFile);
    HostDir(const std::string& libraryFile, const Settings& settings);
    ~HostDir();
    HostDir(const HostDir&) = delete;
    HostDir& operator=(const HostDir&) = delete;

    void WriteSettings(const Settings& settings);

    const std::string& Path() const { return Directory; }
    const std::string& LibraryPath() const { return Library; }
    std::string LogPath() const;
    std::string FilePath(const std::string& name) const;
    // The path that COM<com> is mapped to when the simulator has no such modem.
    std::string MissingDevicePath(int com) const;

    bool LogExists() const;
    // The trace log's lines, split at CR LF, each without its "HH:MM:SS(dd)\t" stamp.
    std::vector<std::string> LogLines() const;

private:
    std::string Directory;
    std::string Library;
};

// The line without its "HH:MM:SS(dd)\t" stamp; lines without one (banners) stay whole.
std::string WithoutStamp(const std::string& line);

// The lines of a trace log file, split at CR LF, without their stamps.
std::vector<std::string> ReadLogLines(const std::string& logPath);
