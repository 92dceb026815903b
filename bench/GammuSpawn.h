#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starts a gammu program (gammu, gammu-smsd) with a HOME of its own (no user's gammurc or
// history) and a UTF-8 locale for the texts, its output to /dev/null, and its input too when
// noInput. The process id, or -1 when it did not start.
pid_t SpawnGammu(const std::string& program, const std::vector<std::string>& args, const std::string& home,
                 bool noInput);
