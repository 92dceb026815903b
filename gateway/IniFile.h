#pragma once

#include <map>
#include <optional>
#include <string>

// The settings file read the way the library reads it: sections and keys without regard to
// case, `;` starts a comment, a missing file is an empty one.
class IniFile {
public:
    bool Load(const std::string& path);
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // The keys and values of one section.
    std::map<std::string, std::string> Section(const std::string& section) const;

private:
    std::map<std::string, std::map<std::string, std::string>> Sections;
};
