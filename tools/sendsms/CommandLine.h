#pragma once

#include <cstdint>
#include <string>

// What the command line asks for.
struct SendOptions {
    bool Help = false;
    std::string Library;
    int32_t National = 1;
    long WaitMs = 120000;
    int32_t Port = -1;
    // --state PORT: the modem's network state instead of a message.
    bool State = false;
    // One message: PHONE and TEXT ("-": standard input). A batch: the file ("-": standard
    // input) of PHONE<TAB>TEXT lines.
    bool Batch = false;
    std::string BatchFile;
    std::string Phone;
    std::string Text;
};

// Reads the options and operands; checks their form, not the phone texts (MessageSource).
class CommandLine {
public:
    // False with one sentence in error when the command line is unusable.
    static bool Parse(int argc, char** argv, SendOptions& options, std::string& error);
    static const char* Usage();
};
