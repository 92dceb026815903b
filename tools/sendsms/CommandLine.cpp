/*
 * Turns the argument vector into a SendOptions, or into one sentence saying why it cannot be used.
 * Parse makes a single pass that stores option values as it meets them and sets the remaining
 * arguments aside as operands; only after the pass does it check the operands against the chosen
 * mode, because --file and --state may stand after PORT. Numbers go through WholeNumber, which is
 * stricter than strtol. After a false return the options may be partly filled, so the caller must
 * not use them.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The default library path is spliced in by the preprocessor, so MORVIK_DEFAULT_LIBRARY must be a
// string literal. The limits and defaults quoted here are plain text: the port range repeats
// ParsePort, the defaults of --national and --wait-ms repeat SendOptions, and a change to one
// needs the other.
const char* const UsageText =
    "usage: morvik-send [OPTIONS] PORT PHONE TEXT\n"
    "       morvik-send [OPTIONS] --file FILE PORT\n"
    "       morvik-send [--library PATH] --state PORT\n"
    "\n"
    "A small host of the Morvik library: loads it by path, as any host does, opens PORT (0 to\n"
    "31; port n is COM(n + 1)), queues the messages and reports how each one ended, as the\n"
    "library tells it (GetSmsOutcome). It never reads the trace log: the log may be off.\n"
    "\n"
    "  TEXT             the text; - reads it from standard input (the line ends at its end\n"
    "                   are dropped). A text longer than one SMS goes as several: by\n"
    "                   default 70-byte UCS-2 pieces, each an SMS of its own; Morvik.ini's\n"
    "                   [Text] Concatenate=1 joins them into one message, Alphabet=1\n"
    "                   sends 7-bit where the text allows.\n"
    "  --file FILE      send every line of FILE (- for standard input): PHONE, one TAB, TEXT.\n"
    "                   Empty lines and lines starting with # are skipped, and so is a\n"
    "                   UTF-8 byte-order mark at its start. Every line is checked before\n"
    "                   anything is sent; one bad line sends nothing.\n"
    "  --state          send nothing: print the modem's network state on one line,\n"
    "                   REGISTERED, SIGNAL and NETWORK tab-separated (GetSmsPortState):\n"
    "                   the +CREG <stat> (1 home, 5 roaming, 2 searching, 3 denied, 0 not\n"
    "                   registered), the +CSQ rssi (0 to 31, 99 unknown) and the\n"
    "                   operator's name (empty when none). Exit status 0, or 3, 4, 5, 6.\n"
    "  --library PATH   the library file (default: " MORVIK_DEFAULT_LIBRARY ")\n"
    "  --national 0|1   0: the numbers are national (address type A1); 1: international\n"
    "                   (type 91, the default)\n"
    "  --wait-ms N      give up when no piece has ended for N ms (default 120000); what is\n"
    "                   still in flight is then cut off and what is queued is dropped. The\n"
    "                   library's own bound for a piece is 60 s.\n"
    "  --help           this text\n"
    "  --               the end of the options (for a TEXT that starts with -)\n"
    "\n"
    "PHONE is an optional + and 1 to 20 digits, nothing else. The library reads Morvik.ini\n"
    "beside its own file; on Linux its [Devices] section maps COM<n> to a device path\n"
    "(COM1=/dev/ttyUSB0). Opening a modem that does not answer takes about 10 s.\n"
    "On Windows TEXT, and standard input from a console (or a pipe, in the console's code\n"
    "page), are handed over in the library's code page: the ANSI one, or the [Text]\n"
    "CodePage of its Morvik.ini (65001 takes every character). A FILE goes as its bytes are.\n"
    "\n"
    "Standard output: one line per message, as its result comes, tab-separated:\n"
    "  LINE  RESULT  SENT/PIECES  PHONE  DETAIL\n"
    "LINE is the message's line in FILE (1 for a single message) and the tag it is queued\n"
    "with; RESULT is one of sent, refused, no-answer, device-gone, not-encodable,\n"
    "dropped, cut-off (the library's outcomes), not-queued (SendSms refused it), not-sent\n"
    "(the port did not open) or no-result. What it is doing goes to standard error, and so\n"
    "does a warning for a TEXT whose bytes are not all characters of the library's code page\n"
    "(UTF-8 on Linux): it is sent with a replacement character for them.\n"
    "\n"
    "Exit status (in a batch, the first message that was not sent decides):\n"
    "  0  sent: every message\n"
    "  1  refused by the modem (ERROR or +CMS ERROR)\n"
    "  2  bad arguments, a bad line in FILE, or (Windows) a TEXT character that the\n"
    "     library's code page cannot carry: nothing was sent\n"
    "  3  the library was not found or did not load, or it lacks a function\n"
    "  4  the device is missing or gone: the port did not open (code 4), or went away\n"
    "  5  no answer: the modem gave no OK to AT (code 6), or none to a message in time\n"
    "  6  another failure (the library refused a message, could not encode or start)\n"
    "\n"
    "Examples:\n"
    "  morvik-send 0 +4915551234567 \"Hello from Morvik\"\n"
    "  echo \"Sent from a script\" | morvik-send --library /opt/morvik/libmorvik.so.1 0 +4915551234567 -\n"
    "  printf '+4915551234567\\tFirst\\n+4915557654321\\tSecond\\n' >batch.txt\n"
    "  morvik-send --file batch.txt 2 >results.txt\n";

// A whole decimal number; false for anything else (blanks, a sign alone, trailing text).
bool WholeNumber(const char* text, long& value)
{
    if (*text == 0) return false;
    char* end = nullptr;
    errno = 0;
    // Base 10 keeps a leading zero decimal: "010" is 10, not 8.
    value = std::strtol(text, &end, 10);
    // Catches trailing text such as "12x", and also a sign alone: strtol then converts nothing and
    // leaves end at the sign.
    if (*end != 0) return false;
    // For example, "99999999999999999999" becomes 1073741824, above both the highest port (31) and
    // the longest wait (86400000), so the callers' range checks refuse it without an overflow case
    // of their own.
    if (errno == ERANGE) value = value < 0 ? -1 : 1L << 30;  // out of every range, keeps the sign
    // strtol skips leading blanks by itself, so " 5" gets this far; looking at the first character
    // refuses it.
    return (text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+';
}

// "-1" is a (bad) port number, not an option.
bool LooksLikeOption(const char* arg)
{
    // A lone "-" is an operand too, since it stands for standard input as TEXT. Any argument with
    // a digit after the dash counts as an operand, so a text like "-5 degrees" needs no "--"
    // before it.
    return arg[0] == '-' && arg[1] != 0 && !(arg[1] >= '0' && arg[1] <= '9');
}

// Sets port only on success. The two messages keep apart what is no number ("COM1") and what is a
// number outside 0 to 31 ("32" or "-1").
bool ParsePort(const std::string& text, int32_t& port, std::string& error)
{
    long value = 0;
    if (!WholeNumber(text.c_str(), value)) {
        error = "PORT \"" + text + "\" is not a number: give 0 to 31 (port n is COM(n + 1))";
        return false;
    }
    if (value < 0 || value > 31) {
        error = "PORT " + text + " is out of range: 0 to 31 (port n is COM(n + 1))";
        return false;
    }
    port = static_cast<int32_t>(value);
    return true;
}

}  // namespace

const char* CommandLine::Usage() { return UsageText; }

// Errors come in the order of the arguments, and those of the operands after all options have been
// read. An option given twice keeps its last value. The form of PHONE is not checked here, and an
// empty TEXT passes.
bool CommandLine::Parse(int argc, char** argv, SendOptions& options, std::string& error)
{
    // Set before the loop so that --library can replace it.
    options.Library = MORVIK_DEFAULT_LIBRARY;
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" every argument is an operand, even one spelled like an option. Before it,
        // options and operands may be mixed in any order.
        if (optionsEnd || !LooksLikeOption(argv[i])) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Returns at once, so --help works without a PORT and whatever follows it is not looked
        // at. An error in an earlier argument still wins. The caller must test Help before it uses
        // the other fields, as Port is still -1 here.
        if (arg == "--help" || arg == "-h") {
            options.Help = true;
            return true;
        }
        if (arg == "--state") {
            options.State = true;
            continue;
        }
        // From here on each option takes a value. Unknown names are refused before the check for a
        // value, so a mistyped last option is reported as unknown and not as lacking one. A new
        // option with a value must be added to this list and to the chain below, whose last branch
        // takes whatever is left as --wait-ms.
        if (arg != "--library" && arg != "--national" && arg != "--wait-ms" && arg != "--file") {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like: "--library --state" takes
        // "--state" as the path. Advancing i keeps the value from being read again as an operand.
        const char* value = argv[++i];
        long number = 0;
        if (arg == "--library") {
            if (*value == 0) {
                error = "--library needs a path";
                return false;
            }
            options.Library = value;
        } else if (arg == "--file") {
            if (*value == 0) {
                error = "--file needs a path, or - for standard input";
                return false;
            }
            options.Batch = true;
            options.BatchFile = value;
        } else if (arg == "--national") {
            // Compares the whole text, so "01" and "+1" are refused, and the subtraction below can
            // only give 0 or 1.
            if (std::strcmp(value, "0") != 0 && std::strcmp(value, "1") != 0) {
                error = std::string("--national takes 0 or 1, not \"") + value + "\"";
                return false;
            }
            options.National = value[0] - '0';
        } else {
            // 0 is refused as well as negative numbers; the upper limit of 86400000 ms is 24
            // hours.
            if (!WholeNumber(value, number) || number <= 0 || number > 86400000L) {
                error = std::string("--wait-ms takes a number of milliseconds, 1 to 86400000, not \"") + value + "\"";
                return false;
            }
            options.WaitMs = number;
        }
    }

    if (options.State && options.Batch) {
        error = "--state sends nothing: give it no --file";
        return false;
    }
    // PORT alone with --file or --state, otherwise PORT, PHONE and TEXT.
    const size_t wanted = options.Batch || options.State ? 1 : 3;
    if (operands.empty()) {
        error = options.Batch || options.State ? "missing PORT" : "missing PORT, PHONE and TEXT";
        return false;
    }
    // Runs before the operands are counted, so a bad PORT is reported first, even when there are
    // too many or too few operands.
    if (!ParsePort(operands[0], options.Port, error)) return false;
    if (options.State && operands.size() > wanted) {
        error = "too many arguments: with --state, give PORT only";
        return false;
    }
    // An unquoted text ends up here: 0 PHONE Hello world makes four operands where three are
    // wanted.
    if (operands.size() > wanted) {
        error = options.Batch ? "too many arguments: with --file, give PORT only (the file has the phones and texts)"
                              : "too many arguments: quote a TEXT that has blanks";
        return false;
    }
    // Phone and Text stay empty in these two modes.
    if (options.Batch || options.State) return true;
    if (operands.size() < 2) {
        error = "missing PHONE and TEXT";
        return false;
    }
    if (operands.size() < 3) {
        error = "missing TEXT (- reads it from standard input)";
        return false;
    }
    options.Phone = operands[1];
    options.Text = operands[2];
    return true;
}
