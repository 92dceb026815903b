/*
 * Disturbs a running soak test from a thread of its own: at random intervals it picks a port that
 * is still plugged in and deals it a fault from a shuffled deck. Faults go to the simulator as
 * text commands, or to the host side as calls that close, reopen or clear a port. Stalls and
 * hang-ups leave a due time in the port's state, and the same thread ends them later. The port
 * states have no lock, so RestoreAll belongs after Stop; only the counts are guarded for reading
 * during the run.
 */
#include "FaultInjector.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "SoakHost.h"

namespace {

uint64_t NowMs()
{
    using namespace std::chrono;
    // A steady clock, so that setting the system time cannot shift the due times.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Every class, in the order the figures list them.
const char* const Classes[] = {
    "silent", "error", "error-cmgs", "cms", "slow", "okword", "garbage", "longline", "stall", "stall-cmgs",
    "hangup", "replug", "answer-ok", "answer-late", "answer-late-in-time", "answer-cms", "answer-error",
    "answer-silent", "answer-mute", "answer-noprompt", "unsolicited", "host-close", "host-reopen", "host-clear",
    "normal",
};

}  // namespace

// State holds one entry per port, at index com - 1. BoundMs must be at least 1500, or the range
// drawn for "answer-late" is empty.
FaultInjector::FaultInjector(SimClient& sim, const MorvikApi& api, SoakHost& host, int ports, uint32_t seed,
                             int boundMs)
    : Sim(sim), Api(api), Host(host), Ports(ports), BoundMs(boundMs), Random(seed), State(static_cast<size_t>(ports))
{
    // Each class starts at 0, so one that was never injected still shows in the counts.
    for (const char* name : Classes) Injected.emplace_back(name, 0);
}

FaultInjector::~FaultInjector() { Stop(); }

void FaultInjector::Start()
{
    Running.store(true);
    Thread = std::thread([this] { Main(); });
}

// May be called repeatedly, and without Start. It waits for the thread's current pass to end,
// including a command or a host call under way.
void FaultInjector::Stop()
{
    Running.store(false);
    if (Thread.joinable()) Thread.join();
}

bool FaultInjector::RestoreAll()
{
    bool ok = true;
    for (int com = 1; com <= Ports; ++com) {
        PortState& state = State[static_cast<size_t>(com - 1)];
        if (state.Gone) {
            // Command stands before "&& ok", so a refusal does not keep the remaining commands and
            // ports from being tried.
            ok = Command("replug " + std::to_string(com)) && ok;
            state.Gone = false;
        }
        ok = Command("mode " + std::to_string(com) + " normal") && ok;
        ok = Command("answers " + std::to_string(com)) && ok;
        state.ReleaseAt = 0;
    }
    return ok;
}

std::vector<std::pair<std::string, int>> FaultInjector::Counts() const
{
    std::lock_guard<std::mutex> hold(CountGuard);
    return Injected;
}

void FaultInjector::Count(const std::string& name)
{
    std::lock_guard<std::mutex> hold(CountGuard);
    for (auto& entry : Injected) {
        if (entry.first == name) ++entry.second;
    }
}

// Only the exact reply "OK" is a success; any other reply, or a failed exchange, is counted as
// refused and printed.
bool FaultInjector::Command(const std::string& line)
{
    std::string reply;
    if (Sim.Command(line, &reply) && reply == "OK") return true;
    RefusedCommands.fetch_add(1);
    std::printf("[soak] the simulator refused \"%s\": %s\n", line.c_str(), reply.c_str());
    return false;
}

// Both ends are included, and low must not exceed high.
int FaultInjector::Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Random); }

void FaultInjector::Main()
{
    uint64_t next = NowMs() + static_cast<uint64_t>(Between(800, 2400));
    while (Running.load()) {
        const uint64_t now = NowMs();
        // Due releases and replugs run on each pass, about every 20 ms, and before a new fault, so
        // a port replugged now can be picked at once.
        FollowUps(now);
        if (now >= next) {
            Step();
            next = now + static_cast<uint64_t>(Between(800, 2400));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void FaultInjector::FollowUps(uint64_t now)
{
    for (int com = 1; com <= Ports; ++com) {
        PortState& state = State[static_cast<size_t>(com - 1)];
        if (state.Gone && now >= state.ReplugAt) {
            if (Command("replug " + std::to_string(com))) Count("replug");
            // Cleared even if the replug was refused: it is tried once, not again on each pass,
            // and the port can be picked again.
            state.Gone = false;
        }
        if (state.ReleaseAt != 0 && now >= state.ReleaseAt) {
            // A host that gives up on a stuck line closes its port; the write ends at once.
            if (state.CloseOnRelease) {
                // Simulator commands count ports from 1, the library from 0: COM5 is port 4. The
                // pause below holds up the follow-ups of all ports, since one thread serves them.
                Api.CloseSms(com - 1);
                Count("host-close");
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            Command("mode " + std::to_string(com) + " normal");
            state.ReleaseAt = 0;
        }
    }
}

void FaultInjector::Step()
{
    std::vector<int> present;
    for (int com = 1; com <= Ports; ++com) {
        if (!State[static_cast<size_t>(com - 1)].Gone) present.push_back(com);
    }
    // With every port unplugged the turn is skipped and no card is used up.
    if (present.empty()) return;
    const int com = present[static_cast<size_t>(Between(0, static_cast<int>(present.size()) - 1))];
    // The classes are dealt from a shuffled deck, so that a short run has each of them.
    if (Deck.empty()) {
        for (const char* name : Classes) {
            // "replug" is not dealt, because FollowUps does it after each hang-up. That leaves 24
            // classes, and the two extra "normal" cards make a deck of 26.
            if (std::strcmp(name, "replug") != 0) Deck.push_back(name);
        }
        Deck.push_back("normal");
        Deck.push_back("normal");
        std::shuffle(Deck.begin(), Deck.end(), Random);
    }
    const std::string kind = Deck.back();
    Deck.pop_back();
    if (kind == "normal") {
        if (Command("mode " + std::to_string(com) + " normal")) Count("normal");
        // Drops the release of an earlier stall, which would otherwise still close the port or set
        // its mode later.
        State[static_cast<size_t>(com - 1)].ReleaseAt = 0;
    } else if (kind.compare(0, 7, "answer-") == 0) {
        ScriptFault(com, kind);
    } else if (kind == "unsolicited") {
        static const char* const lines[] = {"+CMTI: \"SM\",3", "RING", "+CREG: 1", "+CSQ: 12,99", "+CMT: ,24"};
        if (Command("say " + std::to_string(com) + " " + lines[Between(0, 4)])) Count("unsolicited");
    } else if (kind.compare(0, 5, "host-") == 0) {
        HostFault(com - 1, kind);
    } else {
        ModeFault(com, kind);
    }
}

// Builds one mode command from the dealt class and perhaps a decoration, and counts both. A "slow"
// delay passes the bound in one draw of four: with BoundMs 5000 it is then 5500 to 6500 ms,
// otherwise 100 to 1200 ms.
void FaultInjector::ModeFault(int com, const std::string& primary)
{
    PortState& state = State[static_cast<size_t>(com - 1)];
    const uint64_t now = NowMs();
    std::vector<std::string> counted = {primary};
    std::string words;
    if (primary == "error-cmgs") {
        words = "error cmgs";
    } else if (primary == "cms") {
        static const int causes[] = {38, 304, 500, 330, 21};
        words = "cms " + std::to_string(causes[Between(0, 4)]);
    } else if (primary == "slow") {
        // In time, or past the send bound.
        words = "slow " + std::to_string(Between(0, 3) == 0 ? BoundMs + Between(500, 1500) : Between(100, 1200));
    } else if (primary == "longline") {
        static const int lengths[] = {80, 500, 1023, 1024, 1500};
        words = "longline " + std::to_string(lengths[Between(0, 4)]);
    } else if (primary == "stall-cmgs") {
        words = "stall cmgs";
    } else {
        words = primary;
    }
    // A decoration on a modem that answers: the answers it wraps must still be told apart.
    if (primary == "error" || primary == "error-cmgs" || primary == "cms" || primary == "slow") {
        // Three draws in four add a decoration: "error-cmgs" on port 3 with case 2 sends "mode 3
        // error cmgs longline 300".
        switch (Between(0, 3)) {
        case 0: words += " okword"; counted.push_back("okword"); break;
        case 1: words += " garbage"; counted.push_back("garbage"); break;
        case 2: words += " longline 300"; counted.push_back("longline"); break;
        default: break;
        }
    }
    // After a refusal nothing is counted, and a release already pending stays due.
    if (!Command("mode " + std::to_string(com) + " " + words)) return;
    for (const std::string& name : counted) Count(name);
    // The new mode replaces the old one, so an earlier stall's release must not cut it short.
    state.ReleaseAt = 0;
    if (primary == "stall" || primary == "stall-cmgs") {
        state.ReleaseAt = now + static_cast<uint64_t>(Between(1000, 6000));
        state.CloseOnRelease = Between(0, 1) == 0;
    } else if (primary == "hangup") {
        // Step passes over the port until FollowUps has replugged it.
        state.Gone = true;
        state.ReplugAt = now + static_cast<uint64_t>(Between(500, 3000));
    }
}

// Sends a script of one to four answers in one command, such as "answers 3 ok late:6000". With
// BoundMs 5000, "answer-late" draws 5500 to 9000 ms and "answer-late-in-time" 100 to 1666 ms. The
// port's mode and any pending release are left as they are.
void FaultInjector::ScriptFault(int com, const std::string& first)
{
    static const char* const names[] = {"answer-ok",     "answer-late",  "answer-late-in-time", "answer-cms",
                                        "answer-error",  "answer-silent", "answer-mute",        "answer-noprompt"};
    std::string script;
    std::vector<std::string> counted;
    // The dealt answer first, then up to three more of any kind.
    const int length = Between(1, 4);
    for (int i = 0; i < length; ++i) {
        const std::string name = i == 0 ? first : names[Between(0, 7)];
        std::string word;
        if (name == "answer-ok") word = "ok";
        // Past the bound but within two bounds, after which the library owes nothing.
        else if (name == "answer-late") word = "late:" + std::to_string(BoundMs + Between(500, BoundMs - 1000));
        else if (name == "answer-late-in-time") word = "late:" + std::to_string(Between(100, BoundMs / 3));
        else if (name == "answer-cms") word = "cms:" + std::to_string(Between(0, 1) ? 500 : 38);
        else if (name == "answer-error") word = "error";
        else if (name == "answer-silent") word = "silent";
        else if (name == "answer-mute") word = "mute";
        else word = "noprompt";
        script += " " + word;
        counted.push_back(name);
    }
    if (!Command("answers " + std::to_string(com) + script)) return;
    // A name drawn twice in a script is counted twice.
    for (const std::string& name : counted) Count(name);
}

// Takes the library's port number, from 0. These faults are counted as requested, whatever comes
// of the call.
void FaultInjector::HostFault(int port, const std::string& kind)
{
    if (kind == "host-close") {
        Api.CloseSms(port);
        Count("host-close");
    } else if (kind == "host-reopen") {
        Host.RequestReopen(port, false);
        Count("host-reopen");
    } else {
        Api.ClearSmsSendBuf(port);
        Count("host-clear");
    }
}
