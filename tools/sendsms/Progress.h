#pragma once

#include <string>

// What the tool is doing, for the person watching: on standard error, one line each, at
// once (results go to standard output).
class Progress {
public:
    void Note(const std::string& text) const;
};
