/*
 * Turns the program's arguments into a filled CommandLine, or into an error text and false. The
 * command word is settled first because it decides which options are accepted; one pass then sorts
 * the remaining arguments into options and free words, and the checks that need the whole line
 * come last. On failure the CommandLine may already be partly filled, so a caller should use it
 * only after true.
 */
#include "CommandLine.h"

#include <cstdlib>

const char* Usage()
{
    return "usage:\n"
           "  morvik-gateway run    [--database DB] [--name NAME] [--library LIB] [--ports 0,1,5]\n"
           "  morvik-gateway queue  --database DB [--port N] [--gateway NAME] [--priority P]\n"
           "                        [--reference REF] PHONE TEXT      adds a row, prints its id\n"
           "  morvik-gateway status --database DB [--json]            rows per gateway and port\n"
           "DB is sqlite:PATH or a PostgreSQL connection string (postgresql://... or host=... dbname=...).\n";
}

namespace {

// Accepts a decimal number only if it fills the whole text: "12x" leaves end at 'x' and fails. The
// empty text needs its own test, since strtol would read it as 0 with end at the terminator. An
// overflowing number comes back as the limit of long, so the range test refuses it; low and high
// must fit an int for the cast to hold. A refused text leaves value untouched.
bool Number(const std::string& text, long low, long high, int& value)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < low || n > high) return false;
    value = static_cast<int>(n);
    return true;
}

} // namespace

bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& error)
{
    if (argc < 2) {
        error = "no command";
        return false;
    }
    line.Command = argv[1];
    if (line.Command != "run" && line.Command != "queue" && line.Command != "status") {
        error = "unknown command " + line.Command;
        return false;
    }
    std::vector<std::string> words;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        // Moves i onto the value so that the loop does not see it again. Whatever follows is
        // taken, even a word that begins with "--".
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                error = option + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string text;
        if (option == "--database") {
            if (!value(line.Database)) return false;
        } else if (option == "--name" && line.Command == "run") {
            if (!value(line.Name)) return false;
        } else if (option == "--library" && line.Command == "run") {
            if (!value(line.Library)) return false;
        } else if (option == "--ports" && line.Command == "run") {
            if (!value(line.Ports)) return false;
        } else if (option == "--port" && line.Command == "queue") {
            int port = 0;
            if (!value(text)) return false;
            if (!Number(text, 0, 31, port)) {
                error = "--port " + text + ": not a port 0 to 31";
                return false;
            }
            line.Port = port;
        } else if (option == "--gateway" && line.Command == "queue") {
            if (!value(text)) return false;
            line.Gateway = text;
        } else if (option == "--reference" && line.Command == "queue") {
            if (!value(text)) return false;
            line.Reference = text;
        } else if (option == "--priority" && line.Command == "queue") {
            if (!value(text)) return false;
            if (!Number(text, -1000000, 1000000, line.Priority)) {
                error = "--priority " + text + ": not a number";
                return false;
            }
        } else if (option == "--json" && line.Command == "status") {
            // Takes no value, so the next argument is read on its own.
            line.Json = true;
        } else if (option.rfind("--", 0) == 0) {
            // Also reached by a known option given to the wrong command, such as --json with run,
            // because the branches above test both. A single leading dash passes as a free word.
            error = "unknown option " + option + " for " + line.Command;
            return false;
        } else {
            words.push_back(option);
        }
    }
    if (line.Command == "queue") {
        // TEXT must arrive as one argument, so a text with blanks needs quoting in the shell.
        if (words.size() != 2) {
            error = "queue takes PHONE and TEXT";
            return false;
        }
        line.Phone = words[0];
        line.Text = words[1];
    } else if (!words.empty()) {
        error = "unexpected " + words[0];
        return false;
    }
    if (line.Command != "run" && line.Database.empty()) {
        error = line.Command + " needs --database";
        return false;
    }
    return true;
}
