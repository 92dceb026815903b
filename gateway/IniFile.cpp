/*
 * Parses the file line by line into nested maps, section to key to value. Section and key names
 * are lowercased when stored and again when looked up, which makes them match in whatever case;
 * values keep theirs and are only trimmed.
 */
#include "IniFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

std::string Lower(std::string text)
{
    // Taken as unsigned char because tolower is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

bool IniFile::Load(const std::string& path)
{
    std::ifstream file(path);
    if (!file) return false;
    std::string line;
    std::string section;
    while (std::getline(file, line)) {
        // The cut applies anywhere in the line, so a value can't contain a semicolon.
        const size_t comment = line.find(';');
        line = Trim(comment == std::string::npos ? line : line.substr(0, comment));
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Split at the first equals sign: "Database=host=a" gives key "database" and value
        // "host=a". A repeated key keeps its last value.
        Sections[section][Lower(Trim(line.substr(0, equals)))] = Trim(line.substr(equals + 1));
    }
    return true;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const
{
    const auto s = Sections.find(Lower(section));
    if (s == Sections.end()) return std::nullopt;
    const auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

std::map<std::string, std::string> IniFile::Section(const std::string& section) const
{
    const auto s = Sections.find(Lower(section));
    return s == Sections.end() ? std::map<std::string, std::string>() : s->second;
}
