#pragma once

#include <map>
#include <string>
#include <vector>

// The COM1..COM32 entries of a directory that Wine maps its COM ports to: a link to the
// pty slave for each simulated modem, an empty directory (a port that cannot be opened)
// for every other number. Undoes its own entries on Cleanup.
class LinkDir {
public:
    static constexpr int kPorts = 32;

    bool Prepare(const std::string& dir, const std::map<int, std::string>& slaves, std::string* error);
    // The modem has gone: its COM entry becomes a port that cannot be opened.
    void MarkGone(int com);
    // The modem is back on a new pty: its COM entry links there again (true when it does, or
    // when there is no links directory).
    bool Relink(int com, const std::string& slave, std::string* error);
    void Cleanup();

private:
    std::string Entry(int com) const { return dir_ + "/COM" + std::to_string(com); }

    std::string dir_;
    std::map<int, std::string> links_;  // com -> slave path, links we made
    std::vector<int> dirs_;              // COM entries that we made as directories
};
