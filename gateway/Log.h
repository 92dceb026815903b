#pragma once

#include <string>

// One line per event on stderr, each written whole (journald takes one line as one entry).
void LogLine(const std::string& line);
