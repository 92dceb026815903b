/*
 * Reads the simulator's two text files into plain values: the ready file into a map of devices,
 * and the record, one JSON object per line, into entries. The JSON is searched by key and not
 * parsed, which is enough for flat lines.
 */
#include "SimFiles.h"

#include <cstdlib>
#include <fstream>

namespace {

// The value of "key": in a flat JSON line, as its text (a string without its quotes).
std::string Value(const std::string& line, const std::string& key)
{
    // The quotes and the colon belong to the search, so "us": is not found inside "pdu_us":.
    const std::string marker = "\"" + key + "\":";
    const size_t at = line.find(marker);
    if (at == std::string::npos) return std::string();
    size_t from = at + marker.size();
    if (from < line.size() && line[from] == '"') {
        std::string text;
        for (size_t i = from + 1; i < line.size() && line[i] != '"'; ++i) {
            // A backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the text.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            text += line[i];
        }
        return text;
    }
    // A bare value runs to the next comma or brace: from "us":1500,"type" the text is 1500.
    const size_t end = line.find_first_of(",}", from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

int64_t Number(const std::string& line, const std::string& key)
{
    const std::string text = Value(line, key);
    // -1 marks an absent key, which keeps it apart from a stamp of 0.
    return text.empty() ? -1 : std::atoll(text.c_str());
}

}  // namespace

namespace SimFiles {

std::map<int, std::string> ReadDevices(const std::string& readyFile)
{
    std::map<int, std::string> devices;
    std::ifstream in(readyFile);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (line.compare(0, 3, "COM") != 0 || eq == std::string::npos) continue;
        // "COM3=/dev/pts/5" gives devices[3] = "/dev/pts/5"; atoi stops at the equals sign.
        devices[std::atoi(line.c_str() + 3)] = line.substr(eq + 1);
    }
    return devices;
}

std::vector<Entry> ReadRecord(const std::string& recordFile)
{
    std::vector<Entry> entries;
    std::ifstream in(recordFile);
    for (std::string line; std::getline(in, line);) {
        Entry entry;
        entry.Com = static_cast<int>(Number(line, "com"));
        entry.Type = Value(line, "type");
        if (entry.Type == "command") entry.Text = Value(line, "text");
        if (entry.Type == "incoming") entry.Route = Value(line, "route");
        entry.Us = Number(line, "us");
        entry.PduUs = Number(line, "pdu_us");
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace SimFiles
