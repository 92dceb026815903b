#pragma once

#include <string>
#include <vector>

// Texts as the console gives them and as the library reads them. Linux: bytes throughout
// (the library takes UTF-8). Windows: the arguments come as UTF-16 (the ANSI argv of main
// has "?" for every character outside the ANSI code page) and a console's input as what
// ReadConsoleW reads, both held as UTF-8 here; a pipe's input is in the console's input code
// page (GetConsoleCP, the ANSI code page without a console). A message text then goes to the
// library in its code page: the ANSI code page, or the one [Text] CodePage of the library's
// Morvik.ini chooses (65001: UTF-8).
class ConsoleText {
public:
    // The program's arguments, argv[0] first.
    static std::vector<std::string> Arguments(int argc, char** argv);
    // The whole of standard input; false when it cannot be read.
    static bool ReadStandardInput(std::string& text);
    // A text of Arguments or ReadStandardInput in the library's code page; false, with the
    // problem naming the first character that the code page cannot carry.
    static bool ForLibrary(const std::string& text, const std::string& settingsPath, std::string& converted,
                           std::string& problem);
};
