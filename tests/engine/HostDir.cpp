/*
 * Gives a test a folder of its own holding a copy of the library, the Morvik.ini written from the
 * settings and the trace log. The constructor creates the folder, copies the library and writes
 * the settings; WriteSettings can be called again later to replace them. The log is read back from
 * disk at each call, without its time stamps, and the destructor removes the folder with all it
 * holds.
 */
#include "HostDir.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "HostLibrary.h"
#include "HostPlatform.h"
#include "SimClient.h"

namespace fs = std::filesystem;

namespace {

std::string NewDirectory()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        std::ostringstream name;
        name << "morvik-e2e-" << std::hex << random() << "-" << counter.fetch_add(1);
        const fs::path dir = base / name.str();
        std::error_code error;
        // create_directory returns false for a name that already exists, so a folder is used only
        // by the call that created it; otherwise the next round tries a new name.
        if (fs::create_directory(dir, error)) return dir.string();
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string WithoutStamp(const std::string& line)
{
    // HH:MM:SS(dd) and a TAB: 13 bytes.
    static const char pattern[] = "dd:dd:dd(dd)\t";
    // A line too short for a stamp, or one that differs from the pattern at any byte, comes back
    // whole; "12:34:56(07)", a TAB and "Open" gives "Open".
    if (line.size() < 13) return line;
    for (size_t i = 0; i < 13; ++i) {
        if (pattern[i] == 'd' ? !IsDigit(line[i]) : line[i] != pattern[i]) return line;
    }
    return line.substr(13);
}

HostDir::HostDir(const std::string& libraryFile) : HostDir(libraryFile, Settings()) {}

HostDir::HostDir(const std::string& libraryFile, const Settings& settings) : Directory(NewDirectory())
{
    Library = (fs::path(Directory) / HostPlatform::LibraryFileName()).string();
    fs::copy_file(HostLibrary::NativePath(libraryFile), Library, fs::copy_options::overwrite_existing);
    WriteSettings(settings);
}

HostDir::~HostDir()
{
    // A failed test shows the end of the library's trace log, which goes with the folder.
    if (::testing::Test::HasFailure()) {
        const std::vector<std::string> lines = LogLines();
        // With 200 lines, from is 120; with 80 or fewer the whole log is shown, and the test keeps
        // the unsigned subtraction from wrapping.
        const size_t from = lines.size() > 80 ? lines.size() - 80 : 0;
        std::fprintf(stderr, "--- trace log (last %zu lines of %zu):\n", lines.size() - from, lines.size());
        for (size_t i = from; i < lines.size(); ++i) std::fprintf(stderr, "%s\n", lines[i].c_str());
    }
    std::error_code error;
    // The error_code overload reports a failed removal without throwing a filesystem_error, which
    // would end the program if it left a destructor.
    fs::remove_all(Directory, error);
}

void HostDir::WriteSettings(const Settings& settings)
{
    // Binary mode keeps each "\r\n" as written; text mode on Windows would make it "\r\r\n".
    // Truncating drops the sections of an earlier call.
    std::ofstream ini(FilePath("Morvik.ini"), std::ios::binary | std::ios::trunc);
    ini << "[OutputInfoToFile]\r\nToFile=" << settings.ToFile << "\r\nOverride=" << settings.Override << "\r\n";
    if (!settings.PortLines.empty()) {
        ini << "[Port]\r\n";
        for (const std::string& line : settings.PortLines) ini << line << "\r\n";
    }
    if (!settings.TextLines.empty()) {
        ini << "[Text]\r\n";
        for (const std::string& line : settings.TextLines) ini << line << "\r\n";
    }
    if (!settings.ReceiveLines.empty()) {
        ini << "[Receive]\r\n";
        for (const std::string& line : settings.ReceiveLines) ini << line << "\r\n";
    }
    // The whole suite can run in another engine mode: MORVIK_TEST_ENGINE holds the lines of
    // an [Engine] section, separated by commas (e.g. "Pacing=0,WorkerPerPort=1").
    std::vector<std::string> engineLines = settings.EngineLines;
    if (const char* engine = std::getenv("MORVIK_TEST_ENGINE"); engine != nullptr && *engine != '\0') {
        std::string lines = engine;
        for (char& c : lines) {
            if (c == ',') c = '\n';
        }
        std::istringstream each(lines);
        // These lines follow the test's own EngineLines in the same section.
        for (std::string line; std::getline(each, line);) engineLines.push_back(line);
    }
    if (!engineLines.empty()) {
        ini << "[Engine]\r\n";
        for (const std::string& line : engineLines) ini << line << "\r\n";
    }
    if (settings.Devices) {
        ini << "[Devices]\r\n";
        for (int com = 1; com <= 32; ++com) {
            const std::string device = SimClient::DevicePath(com);
            ini << "COM" << com << "=";
            // DevicesDir takes precedence over the simulator's paths. A port without a simulated
            // device still gets an entry, a path inside this folder.
            if (!settings.DevicesDir.empty())
                ini << settings.DevicesDir << "/COM" << com;
            else
                ini << (device.empty() ? MissingDevicePath(com) : device);
            ini << "\r\n";
        }
    }
}

std::string HostDir::LogPath() const { return FilePath("MorvikOut.txt"); }

std::string HostDir::FilePath(const std::string& name) const { return (fs::path(Directory) / name).string(); }

std::string HostDir::MissingDevicePath(int com) const { return FilePath("no-device-COM" + std::to_string(com)); }

bool HostDir::LogExists() const { return fs::exists(LogPath()); }

std::vector<std::string> HostDir::LogLines() const { return ReadLogLines(LogPath()); }

std::vector<std::string> ReadLogLines(const std::string& logPath)
{
    std::ifstream file(logPath, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("\r\n", start);
        // Only lines ended by "\r\n" count: "A\r\nB" yields just "A", so a line still being
        // written is left out. A missing or empty log yields no lines.
        if (end == std::string::npos) break;
        lines.push_back(WithoutStamp(text.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}
