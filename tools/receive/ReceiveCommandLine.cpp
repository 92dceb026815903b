/*
 * Reads the arguments from left to right into a ReceiveOptions and stops at the first one it
 * cannot use, with one sentence in error. Ports and options may be mixed in any order. --help ends
 * the reading at once with success, even when no port was given, so a caller has to look at Help
 * before it uses Ports. After a false result the options may be partly filled.
 */
#include "ReceiveCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// MORVIK_DEFAULT_LIBRARY is joined in by the compiler, so the macro has to be a string literal.
const char* const UsageText =
    "usage: morvik-receive [OPTIONS] PORT...\n"
    "\n"
    "A small host of the Morvik library: loads it by path, as any host does, opens each PORT\n"
    "(0 to 31; port n is COM(n + 1)) and prints the messages the modems receive and the\n"
    "delivery reports of sent messages as the library hands them over (GetSmsReceived,\n"
    "GetSmsReport), one line each, until Ctrl-C or the end of --seconds. The library receives\n"
    "only with [Receive] Enabled=1 in the Morvik.ini beside it (reports with Reports=1);\n"
    "without it nothing comes. A message printed here is taken: the library deletes it from\n"
    "the modem (at the end this waits up to 1 s for that).\n"
    "\n"
    "  --json           one JSON object per line instead of tab-separated fields\n"
    "  --seconds N      stop after N seconds (0: print what waits now and stop); the default\n"
    "                   is to run until Ctrl-C\n"
    "  --library PATH   the library file (default: " MORVIK_DEFAULT_LIBRARY ")\n"
    "  --help           this text\n"
    "\n"
    "Standard output, tab-separated (a TAB, line end or backslash inside a text is written as\n"
    "\\t, \\n, \\r or \\\\, another control character as \\xHH):\n"
    "  received  PORT  SENT_AT  SENDER  TEXT\n"
    "  report    PORT  DONE_AT  TAG  PIECE/PIECES  STATUS  STATE\n"
    "SENT_AT and DONE_AT are the service centre's times, YYYY-MM-DDThh:mm:ss+hh:mm. TAG is the\n"
    "one the message was given to SendSms with (0, and piece 0/0, when the report is for a\n"
    "piece the library does not know); STATUS is the network's TP-ST, STATE delivered\n"
    "(0-31), pending (32-63) or failed (64 and above). With --json:\n"
    "  {\"type\":\"received\",\"port\":0,\"sender\":\"...\",\"sent_at\":\"...\",\"text\":\"...\"}\n"
    "  {\"type\":\"report\",\"port\":0,\"tag\":1,\"piece\":1,\"pieces\":1,\"status\":0,\n"
    "   \"state\":\"delivered\",\"done_at\":\"...\"}\n"
    "What it is doing goes to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  it listened until Ctrl-C or the end of --seconds\n"
    "  2  bad arguments: nothing was loaded\n"
    "  3  the library was not found or did not load, or it lacks a function\n"
    "  4  a port did not open (code 4: the device is missing or in use)\n"
    "  5  a modem gave no OK to AT (code 6)\n"
    "  6  another failure (the library did not start, standard output failed)\n"
    "\n"
    "Examples:\n"
    "  morvik-receive 0\n"
    "  morvik-receive --json --seconds 60 0 1 >received.jsonl\n";

// A whole decimal number without sign or blanks; false for anything else.
bool WholeNumber(const char* text, long& value)
{
    // strtol would skip leading blanks and accept a sign, so the first character must be a digit.
    // This also refuses the empty text and rules out negative values, which is why the callers
    // test only an upper bound.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success; an ERANGE left from earlier
    // would make a good number fail.
    errno = 0;
    value = std::strtol(text, &end, 10);
    // The number must reach the end of the text: "12x" stops at the x and fails. value has been
    // written even when the result is false.
    return *end == 0 && errno != ERANGE;
}

bool ParsePort(const std::string& text, ReceiveOptions& options, std::string& error)
{
    long value = 0;
    if (!WholeNumber(text.c_str(), value) || value > 31) {
        error = "PORT \"" + text + "\" is not a port: give 0 to 31 (port n is COM(n + 1))";
        return false;
    }
    const int32_t port = static_cast<int32_t>(value);
    // The numbers are compared, not the texts, so "1" and "01" are the same port.
    if (std::find(options.Ports.begin(), options.Ports.end(), port) != options.Ports.end()) {
        error = "PORT " + text + " is given twice";
        return false;
    }
    options.Ports.push_back(port);
    return true;
}

}  // namespace

const char* ReceiveCommandLine::Usage() { return UsageText; }

bool ReceiveCommandLine::Parse(int argc, char** argv, ReceiveOptions& options, std::string& error)
{
    // Set before the loop so that --library replaces it; when that is given more than once, the
    // last one counts.
    options.Library = MORVIK_DEFAULT_LIBRARY;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "-1" is a (bad) port, not an option.
        if (arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
            // An empty argument and a lone "-" come here as well, and ParsePort refuses them as it
            // does "-1".
            if (!ParsePort(arg, options, error)) return false;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.Help = true;
            return true;
        }
        if (arg == "--json") {
            options.Json = true;
            continue;
        }
        // The name is checked before a value is asked for, so an unknown option at the end is
        // called unknown, not short of a value. Past this point only the two options with a value
        // remain.
        if (arg != "--library" && arg != "--seconds") {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        // Taken as it stands, even with a leading '-': "--library --json" makes "--json" the path.
        const char* value = argv[++i];
        if (arg == "--library") {
            if (*value == 0) {
                error = "--library needs a path";
                return false;
            }
            options.Library = value;
        } else if (!WholeNumber(value, options.Seconds) || options.Seconds > 31536000L) {
            // Reached for a text that is no whole number and for one above the limit, which is 365
            // days of 86400 s.
            error = std::string("--seconds takes a number of seconds, 0 to 31536000, not \"") + value + "\"";
            return false;
        }
    }
    // Can be told only after the loop, since ports may stand anywhere on the line.
    if (options.Ports.empty()) {
        error = "missing PORT: give one or more, 0 to 31";
        return false;
    }
    return true;
}
