#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of morvik-gateway: run, queue or status, and their options.
struct CommandLine {
    std::string Command; // run, queue, status
    std::string Database;
    std::string Name;
    std::string Library;
    std::string Ports;
    std::optional<int> Port;
    std::optional<std::string> Gateway;
    std::optional<std::string> Reference;
    int Priority = 0;
    bool Json = false;
    std::string Phone;
    std::string Text;
};

// False with the reason for a command line that is not one.
bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& error);
const char* Usage();
