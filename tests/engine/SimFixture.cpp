/*
 * Prepares the simulator's modems for a scenario and reads back what they recorded. Control goes
 * through Sim, while Records() parses the record file, and Commands() and Messages() filter its
 * result by modem and type. WaitForMessages() repeats that reading until enough messages are
 * there.
 */
#include "SimFixture.h"

#include <fstream>

#include "HostLibrary.h"

void SimFixture::SetUp()
{
    ASSERT_TRUE(SimClient::Available()) << "runs under with-modemsim.sh";
    for (int com = 1; com <= 4; ++com) {
        if (SimClient::DevicePath(com).empty()) continue;
        Sim.SetMode(com, "normal");
        // The test before may have left the modem in a text entry, or answers that no one
        // read yet: they would answer this test's first commands.
        Sim.Command("reset " + std::to_string(com));
        Sim.SetServiceCentre(com, ServiceCentre);
    }
    // Comes last, so that whatever the set-up commands put on record is dropped too.
    Sim.Clear();
}

std::vector<SimRecord> SimFixture::Records()
{
    std::ifstream file(HostLibrary::NativePath(SimClient::RecordPath()), std::ios::binary);
    std::vector<SimRecord> records;
    std::string line;
    while (std::getline(file, line)) {
        SimRecord record;
        // A line still being written has no closing brace yet and does not parse.
        if (!SimRecord::Parse(line, record)) continue;
        // The file still holds what came before a clear, so the records collected up to here are
        // discarded.
        if (record.type == "clear") {
            records.clear();
        } else {
            records.push_back(std::move(record));
        }
    }
    return records;
}

std::vector<std::string> SimFixture::Commands(int com)
{
    std::vector<std::string> texts;
    for (const SimRecord& record : Records()) {
        if (record.com == com && record.type == "command") texts.push_back(record.text);
    }
    return texts;
}

std::vector<SimRecord> SimFixture::Messages(int com)
{
    std::vector<SimRecord> messages;
    for (SimRecord& record : Records()) {
        if (record.com == com && record.type == "sms") messages.push_back(std::move(record));
    }
    return messages;
}

bool SimFixture::WaitForMessages(int com, size_t count, int timeoutMs)
{
    // More messages than count satisfy the wait too; a test that needs an exact number must check
    // it afterwards.
    return WaitUntil([&] { return Messages(com).size() >= count; }, timeoutMs);
}

std::string MissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    // The position never moves back: with lines A, B, C, expecting A, C succeeds, but expecting C,
    // A reports A.
    size_t at = 0;
    for (const std::string& want : expected) {
        while (at < lines.size() && lines[at] != want) ++at;
        if (at == lines.size()) return "\"" + want + "\" (in order)";
        ++at;
    }
    return std::string();
}

std::string AsciiText(size_t n, char seed)
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    // The step of 7 shares no factor with the 62 characters, so 62 different ones come before a
    // repeat. Seed 'a' (97) starts at index 35: "zGN...".
    for (size_t i = 0; i < n; ++i) text += alphabet[(static_cast<size_t>(seed) + i * 7) % (sizeof alphabet - 1)];
    return text;
}
