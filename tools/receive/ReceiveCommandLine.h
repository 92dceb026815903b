#pragma once

#include <string>

#include "ReceiveOptions.h"

// Reads morvik-receive's options and ports.
class ReceiveCommandLine {
public:
    // False with one sentence in error when the command line is unusable.
    static bool Parse(int argc, char** argv, ReceiveOptions& options, std::string& error);
    static const char* Usage();
};
