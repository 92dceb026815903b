// morvik-send: a small host of the library. Loads it by path, opens a port, queues one
// message, waits (bounded) for the worker to report every piece in the trace log, prints
// the error code and shuts the library down.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Morvik.h"
#include "ModuleLoader.h"

namespace {

const char* const Usage =
    "usage: morvik-send [--library PATH] [--national 0|1] [--wait-ms N] PORT PHONE TEXT\n"
    "\n"
    "Loads the Morvik library the way a host does, opens PORT (0 to 31, port n is COM(n + 1)),\n"
    "queues TEXT for PHONE and waits until the trace log shows a result for every piece of\n"
    "the message (texts longer than 70 bytes go as several messages), at most N ms.\n"
    "\n"
    "  --library PATH  the library file (default: " MORVIK_DEFAULT_LIBRARY ", found the way the\n"
    "                  system's loader finds a library)\n"
    "  --national 0|1  0: PHONE is a national number (address type A1); 1: international\n"
    "                  (type 91, the default)\n"
    "  --wait-ms N     the longest wait for the results (default 120000)\n"
    "\n"
    "The library reads Morvik.ini beside its own file and writes its trace log MorvikOut.txt\n"
    "there; for results the log must be on ([OutputInfoToFile] ToFile=1). On Linux the\n"
    "[Devices] section maps COM<n> to a device path, e.g. COM1=/dev/ttyUSB0.\n"
    "\n"
    "Prints each piece's result line and the code of GetSmsError. Exit status: 0 every piece\n"
    "sent, 1 a piece failed or no result came in time, 2 bad arguments, 3 the library or a\n"
    "function is missing, 4 OpenSms or SendSms refused.\n"
    "\n"
    "Example:\n"
    "  morvik-send --library /opt/morvik/libmorvik.so.1 0 +4915551234567 \"Hello from Morvik\"\n";

struct Api {
    int32_t(MORVIK_CALL* OpenSms)(int32_t);
    int32_t(MORVIK_CALL* SendSms)(int32_t, int32_t, const char*, const char*);
    int32_t(MORVIK_CALL* GetSmsError)();
    int32_t(MORVIK_CALL* SetSmsNationalMode)(int32_t);
    int32_t(MORVIK_CALL* FreeSmsRes)();
};

template <typename F>
bool Find(const ModuleLoader& module, const char* name, F& function)
{
    function = reinterpret_cast<F>(module.Find(name));
    if (function == nullptr) std::fprintf(stderr, "morvik-send: the library has no function %s\n", name);
    return function != nullptr;
}

bool ParseInt(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == 0;
}

std::string ReadFrom(const std::string& path, std::streamoff offset)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string();
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size <= offset) return std::string();
    file.seekg(offset);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::streamoff FileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::streamoff>(size);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string library = MORVIK_DEFAULT_LIBRARY;
    long national = 1;
    long waitMs = 120000;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        const std::string option = argv[arg];
        if (option == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (arg + 1 >= argc) {
            std::fprintf(stderr, "morvik-send: %s needs a value\n%s", option.c_str(), Usage);
            return 2;
        }
        const char* value = argv[++arg];
        if (option == "--library") {
            library = value;
        } else if (option == "--national") {
            if (!ParseInt(value, national) || (national != 0 && national != 1)) {
                std::fprintf(stderr, "morvik-send: --national takes 0 or 1\n");
                return 2;
            }
        } else if (option == "--wait-ms") {
            if (!ParseInt(value, waitMs) || waitMs < 0) {
                std::fprintf(stderr, "morvik-send: --wait-ms takes a number of milliseconds\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "morvik-send: unknown option %s\n%s", option.c_str(), Usage);
            return 2;
        }
    }
    long port = -1;
    if (argc - arg != 3 || !ParseInt(argv[arg], port) || port < 0 || port > 31 || *argv[arg + 1] == 0 ||
        *argv[arg + 2] == 0) {
        std::fprintf(stderr, "morvik-send: needs PORT (0 to 31), PHONE and TEXT\n%s", Usage);
        return 2;
    }
    const std::string phone = argv[arg + 1];
    const std::string text = argv[arg + 2];

    ModuleLoader module;
    std::string error;
    if (!module.Load(library, error)) {
        std::fprintf(stderr, "morvik-send: cannot load %s: %s\n", library.c_str(), error.c_str());
        return 3;
    }
    Api api{};
    if (!Find(module, "OpenSms", api.OpenSms) || !Find(module, "SendSms", api.SendSms) ||
        !Find(module, "GetSmsError", api.GetSmsError) || !Find(module, "SetSmsNationalMode", api.SetSmsNationalMode) ||
        !Find(module, "FreeSmsRes", api.FreeSmsRes)) {
        return 3;
    }
    const std::string log = (std::filesystem::path(module.File()).parent_path() / "MorvikOut.txt").string();

    const int32_t opened = api.OpenSms(static_cast<int32_t>(port));
    std::printf("OpenSms(%ld) = %d, GetSmsError = %d\n", port, opened, api.GetSmsError());
    if (opened != 1) {
        api.FreeSmsRes();
        return 4;
    }
    api.SetSmsNationalMode(static_cast<int32_t>(national));
    const std::streamoff start = FileSize(log);
    const int32_t queued = api.SendSms(static_cast<int32_t>(port), 0, phone.c_str(), text.c_str());
    std::printf("SendSms(%ld, \"%s\", %zu bytes) = %d\n", port, phone.c_str(), text.size(), queued);
    if (queued != 1) {
        std::printf("GetSmsError = %d\n", api.GetSmsError());
        api.FreeSmsRes();
        return 4;
    }

    // Every piece ends in one "Send Msg PHONE [piece] Success" or "... Fail" line; the pieces
    // put together give the text back, which tells when the last one has been reported.
    const std::string prefix = "Send Msg " + phone + " [";
    size_t reported = 0;
    bool failed = false;
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (reported < text.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string fresh = ReadFrom(log, start);
        size_t at = 0;
        reported = 0;
        failed = false;
        std::string lines;
        while ((at = fresh.find(prefix, at)) != std::string::npos) {
            const size_t end = fresh.find("\r\n", at);
            if (end == std::string::npos) break;
            const std::string line = fresh.substr(at, end - at);
            const bool success = line.size() > 9 && line.compare(line.size() - 9, 9, "] Success") == 0;
            const bool fail = line.size() > 6 && line.compare(line.size() - 6, 6, "] Fail") == 0;
            if (success || fail) {
                reported += line.size() - prefix.size() - (success ? 9 : 6);
                failed = failed || fail;
                lines += line + "\n";
            }
            at = end;
        }
        seen = lines;
    }
    std::fputs(seen.c_str(), stdout);
    const bool complete = reported >= text.size();
    if (!complete) std::printf("no result for every piece within %ld ms\n", waitMs);
    std::printf("GetSmsError = %d\n", api.GetSmsError());
    api.FreeSmsRes();
    return complete && !failed ? 0 : 1;
}
