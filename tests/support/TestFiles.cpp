/*
 * Supplies the tests with throwaway directories and whole-file reading and writing. Files are
 * opened in binary mode, so CR LF and a byte-order mark reach the disk and come back unchanged on
 * each platform.
 */
#include "TestFiles.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    static std::atomic<unsigned> count{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() /
                             ("morvik-support-" + std::to_string(random()) + "-" + std::to_string(++count));
        // create_directory returns false for a directory that already exists, so a name already
        // taken leads to another try instead of a shared directory.
        if (fs::create_directory(candidate)) {
            Root = candidate.string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir()
{
    // With an error_code, a file that is still open on Windows is reported without an exception,
    // which would end the program if it left a destructor.
    std::error_code ignored;
    fs::remove_all(Root, ignored);
}

std::string TempDir::File(const std::string& name) const { return (fs::path(Root) / name).string(); }

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

bool FileExists(const std::string& path) { return fs::exists(path); }

int64_t FileLength(const std::string& path)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    // "a\r\n\r\nb" gives "a" and an empty line.
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    return lines;
}
