// A host that leaves without FreeSmsRes while a send waits on a silent modem, or on a line
// that takes no more output:
//   morvik-unload-host LIBRARY DIR unload|exit [stalled]
// It loads LIBRARY, opens port 0, waits for the file DIR/go (the test silences the modem,
// or stalls its line, first), queues a message, waits until its PDU is written (stalled:
// until its AT+CMGS is written and the PDU's write has begun), notes the time in DIR/t0,
// and then either unloads the library (noting DIR/t1 afterwards) or exits with it loaded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineMode.h"
#include "HostDir.h"
#include "HostLibrary.h"

namespace {

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Note(const std::filesystem::path& file)
{
    std::ofstream out(file, std::ios::trunc);
    out << NowMs() << "\n";
}

template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "stalled")) {
        std::fprintf(stderr, "usage: morvik-unload-host LIBRARY DIR unload|exit [stalled]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[2];
    const std::string mode = argv[3];
    const bool stalled = argc == 5;
    const std::string written = stalled ? "WRITE: AT+CMGS=" : EngineMode::PieceUnderWay();
    // Not a static: on exit the library must still be loaded.
    HostLibrary* const module = new HostLibrary;
    HostLibrary& library = *module;
    if (!library.Load(argv[1])) {
        std::fprintf(stderr, "%s\n", library.Error().c_str());
        return 3;
    }
    if (library.Api().OpenSms(0) != 1) return 4;
    if (!WaitFor([&] { return std::filesystem::exists(dir / "go"); }, 30000)) return 5;
    if (library.Api().SendSms(0, 0, "+123", "Waiting") != 1) return 6;
    const std::string log = (dir / "MorvikOut.txt").string();
    const bool seen = WaitFor(
        [&] {
            for (const std::string& line : ReadLogLines(log)) {
                if (line.compare(0, written.size(), written) == 0) return true;
            }
            return false;
        },
        30000);
    if (!seen) return 7;
    if (stalled) std::this_thread::sleep_for(std::chrono::milliseconds(500));

    Note(dir / "t0");
    if (mode == "unload") {
        library.Unload();
        Note(dir / "t1");
        delete module;
        // The shutdown ran inside the unload, not later at exit.
        const std::vector<std::string> lines = ReadLogLines(log);
        bool ended = false, closed = false;
        for (const std::string& line : lines) {
            ended = ended || line == "ATComm::ThreadFun End";
            closed = closed || line == "ClosePort 0 ";
        }
        return ended && closed ? 0 : 8;
    }
    std::exit(0);
}
