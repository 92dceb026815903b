/*
 * Turns method calls into text lines for the simulator's control socket and its answers into
 * results. Exchange() does the talking, over a new SimConnection per call; Command() joins the
 * answer and tells errors apart, and the setters build on it. Records() uses Exchange() directly
 * and parses the listing line by line. The addresses and paths come from environment variables,
 * read anew on each use, so the object itself keeps no state between calls.
 */
#include "SimClient.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "SimConnection.h"

namespace {

// An unset variable and an empty one give the same result, "".
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

constexpr int kReplyTimeoutMs = 10000;

}  // namespace

bool SimClient::Available() { return !Env("MORVIK_SIM_CONTROL").empty(); }

std::string SimClient::RecordPath() { return Env("MORVIK_SIM_RECORD"); }

std::string SimClient::LinksDir() { return Env("MORVIK_SIM_LINKS"); }

std::string SimClient::DevicePath(int com) {
    const std::string devices = Env("MORVIK_SIM_DEVICES");
    // The "=" belongs to the key, so that COM 1 does not match an entry for COM 12.
    const std::string key = std::to_string(com) + "=";
    size_t start = 0;
    // Walks entries of the form "1=pathA;2=pathB": for com 2 the second one matches and gives
    // "pathB". The last entry needs no semicolon, since the end of the string closes it and start
    // then passes the size, which ends the loop.
    while (start <= devices.size()) {
        size_t end = devices.find(';', start);
        if (end == std::string::npos) end = devices.size();
        const std::string item = devices.substr(start, end - start);
        if (item.compare(0, key.size(), key) == 0) return item.substr(key.size());
        start = end + 1;
    }
    return std::string();
}

// False when the connection, the sending or the reading fails. A listing that breaks off before
// "END" also gives false, though lines then holds what had arrived.
bool SimClient::Exchange(const std::string& line, std::vector<std::string>& lines) {
    lines.clear();
    SimConnection connection;
    if (!connection.Connect(Env("MORVIK_SIM_CONTROL"), kReplyTimeoutMs)) return false;
    if (!connection.Send(line + "\n")) return false;
    // Only "record" is answered with several lines; for another command the first line is the
    // whole answer, and waiting for "END" would run into the time-out.
    const bool listing = line == "record";
    std::string reply;
    while (connection.ReadLine(reply)) {
        if (!listing) {
            lines.push_back(reply);
            return true;
        }
        if (reply == "END") return true;
        lines.push_back(reply);
    }
    return false;
}

bool SimClient::Command(const std::string& line, std::string* reply) {
    std::vector<std::string> lines;
    bool answered = Exchange(line, lines);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    if (reply) *reply = text;
    // The reply is filled in on failure too, so a caller can show the "ERR" text; it is empty when
    // nothing arrived.
    return answered && text.compare(0, 3, "ERR") != 0;
}

bool SimClient::SetMode(int com, const std::string& mode) {
    std::string reply;
    // Stricter than Command() alone, which accepts an answer that does not start with "ERR".
    return Command("mode " + std::to_string(com) + " " + mode, &reply) && reply == "OK";
}

bool SimClient::SetServiceCentre(int com, const std::string& number) {
    std::string reply;
    return Command("csca " + std::to_string(com) + " " + number, &reply) && reply == "OK";
}

bool SimClient::SetNetwork(int com, int registration, int signal, const std::string& name) {
    std::string reply;
    // An empty name adds no trailing blank: (1, 5, 20, "") sends "network 1 5 20".
    const std::string line = "network " + std::to_string(com) + " " + std::to_string(registration) + " " +
                             std::to_string(signal) + (name.empty() ? "" : " " + name);
    return Command(line, &reply) && reply == "OK";
}

void SimClient::Clear() { Command("clear"); }

bool SimClient::Ok(const std::string& line) {
    std::string reply;
    return Command(line, &reply) && reply == "OK";
}

int SimClient::Deliver(int com, const SimDelivery& message) {
    std::string reply;
    if (!Command("deliver " + std::to_string(com) + " " + message.Words(), &reply) || reply.compare(0, 3, "OK ") != 0)
        return 0;
    // Skips "OK " and reads the number behind it: "OK 2" gives 2.
    return std::atoi(reply.c_str() + 3);
}

bool SimClient::SetStorageSize(int com, int size) {
    return Ok("storage " + std::to_string(com) + " size " + std::to_string(size));
}

bool SimClient::SetStorageError(int com, bool failing) {
    return Ok("storage " + std::to_string(com) + (failing ? " error" : " ok"));
}

bool SimClient::EmptyStorage(int com) { return Ok("storage " + std::to_string(com) + " empty"); }

std::vector<int> SimClient::StoredIndexes(int com) {
    // "OK used <n> size <m> <index>..."
    std::string reply;
    // Stays empty when the command fails, so an empty result alone does not prove that the storage
    // is empty.
    std::vector<int> indexes;
    if (!Command("storage " + std::to_string(com), &reply)) return indexes;
    size_t at = 0;
    for (int word = 0; at < reply.size(); ++word) {
        size_t end = reply.find(' ', at);
        if (end == std::string::npos) end = reply.size();
        // Words 0 to 4 are the fixed part: "OK used 2 size 10 1 3" gives the indexes 1 and 3.
        if (word >= 5) indexes.push_back(std::atoi(reply.substr(at, end - at).c_str()));
        at = end + 1;
    }
    return indexes;
}

bool SimClient::AcceptCnmi(int com, const std::string& settings) {
    return Ok("cnmi " + std::to_string(com) + " " + settings);
}

bool SimClient::SetUnsolicited(int com, const std::string& placement) {
    return Ok("unsolicited " + std::to_string(com) + " " + placement);
}

bool SimClient::SetReports(int com, int delayMs, int status) {
    return Ok("reports " + std::to_string(com) + " " + std::to_string(delayMs) + " " + std::to_string(status));
}

bool SimClient::SetAckTimeout(int com, int ms) {
    return Ok("reports " + std::to_string(com) + " ack " + std::to_string(ms));
}

std::vector<SimRecord> SimClient::Records() {
    std::vector<std::string> lines;
    std::vector<SimRecord> records;
    if (!Exchange("record", lines)) return records;
    for (const std::string& line : lines) {
        SimRecord r;
        // Lines that do not parse are left out without an error.
        if (SimRecord::Parse(line, r)) records.push_back(std::move(r));
    }
    return records;
}

std::vector<SimRecord> SimClient::Records(int com, const std::string& type) {
    std::vector<SimRecord> out;
    for (SimRecord& r : Records())
        if (r.com == com && r.type == type) out.push_back(std::move(r));
    return out;
}

bool SimClient::WaitFor(const std::function<bool(const std::vector<SimRecord>&)>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The predicate is tested before the deadline, so it runs at least once even with a
        // time-out of 0. A poll under way is not cut short, so a slow answer can stretch the wait
        // beyond timeoutMs.
        if (done(Records())) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
