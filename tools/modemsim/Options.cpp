/*
 * Turns the command line into the fields of Options and holds the usage text. Parse() walks the
 * arguments once, checks each number's range through Int() as it comes, and checks what spans
 * several options only at the end, because they may come in any order. It stops at the first fault
 * with false and a message in error. Fields set before that keep their new values, so after a
 * failure the object is not fit for use; an option given twice takes its last value.
 */
#include "Options.h"

#include <cstdlib>

namespace {

// Takes a whole decimal number from min to max; out is written only on success. strtol stops at
// the first character it cannot use, so "12x" leaves end at the x and is refused. An empty text
// would pass as 0 where min is 0, as for --control-port, hence its own check. Too large a number
// comes back as the limit of long, which the range check catches before the cast can cut it to
// fit.
bool Int(const std::string& text, long min, long max, int& out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// The defaults and limits here are plain text, not taken from the fields or from Parse(), so a
// change there needs one here as well. The raw string keeps line breaks and the \n of the printf
// examples as they stand; a closing parenthesis directly followed by a double quote would end it
// early.
const char* Options::Usage() {
    return R"(Usage: morvik-modemsim [options]

Simulates GSM modems in PDU mode on pseudo-terminals, for trying a host integration
without hardware. Each modem answers AT commands (3GPP TS 27.007/27.005), takes
AT+CMGS=<n> with its PDU up to Ctrl-Z, decodes the SMS-SUBMIT and records it. It also
receives: messages that the deliver command brings are stored (AT+CPMS, AT+CMGL,
AT+CMGR, AT+CMGD), indicated or handed over directly as AT+CNMI says (+CMTI, +CDSI,
+CMT, +CDS, AT+CNMA with AT+CSMS=1); a submit with TP-SRR set gets a status report.

Options:
  --ports N            number of modems (default 1)
  --first-com K        the modems are COM K .. K+N-1 (default 1); COM1..COM32
  --links DIR          make DIR/COM<k> a link to each modem's pty slave, and every other
                       DIR/COM1..COM32 that does not exist an empty directory (a port that
                       cannot be opened); for Wine's COM-port mapping. Undone at exit.
  --paths-file FILE    write "COM<k> <slave path>" lines (also printed on stdout)
  --control-port P     loopback TCP control port on 127.0.0.1 (default 0: a free one)
  --ready-file FILE    written atomically once all is up: "control=127.0.0.1:<port>"
                       and one "COM<k>=<slave path>" line per modem
  --record FILE        append the record (JSON Lines) to FILE; it is also kept in memory
  --csca NUMBER        service-centre number that AT+CSCA? reports (default +15550100000)
  --exit-with-parent   end (cleanly) when the process that started it has gone
  --stamps             every record line gets "us", the monotonic clock in microseconds
                       (CLOCK_MONOTONIC, as a host's steady clock); an sms line also
                       "pdu_us", when the PDU's first byte came
  --help               this text

Control protocol (text lines over TCP, one reply line each):
  mode <com> <words...>   set how the modem behaves from now on -> OK
        normal            answers as a modem does
        silent            answers nothing (still records what it receives)
        error             ERROR to every command;  error cmgs: only to AT+CMGS
        cms <n>           +CMS ERROR: <n> to AT+CMGS (the PDU is still recorded)
        slow <ms>         waits ms before each answer
        submit <ms>       the final answer to a PDU comes ms after its Ctrl-Z (the
                          network's time for a submit); the prompt and all else stay instant
        okword            an information line "+INFO: LOOKUP" before each final result
        garbage           random bytes (no CR LF) before each answer
        longline <len>    one line of <len> bytes (then CR LF) before each answer
        hangup            closes the pty master at once; the modem stays gone
      Words combine ("slow 200 okword"); each mode command replaces the one before.
  reset <com>             back in command state: the text entry, what was typed, the
                          answer script, held unsolicited lines and every answer not yet
                          written are dropped; the mode and the storage stay -> OK
  replug <com>            the modem comes back as a new device on a new pty (hung up
                          first if it has not), its link (--links) and the ready file
                          point there; it starts as a modem just powered on -> OK
  deliver <com> <key=value...>   a message arrives from the network -> OK <pdus>
        from=<+digits|digits|name>  text=<utf-8>  data=<hex>  coding=gsm7|ucs2|8bit
        parts=<n>  ref=<n>  refbits=8|16  order=<i,j,...>  scts=YYYY-MM-DDThh:mm:ss+hh:mm
        fault=broken|repeat|empty       values percent-encoded (%20 is a blank)
  storage <com>           -> OK used <u> size <t> <index>...
  storage <com> size <n> | error | ok | empty   slots, +CMS ERROR: 320 on, off, emptied
  cnmi <com> all | none | <m,mt,bm,ds,bfr>...   the AT+CNMI settings taken (* any value)
  unsolicited <com> idle | now | prompt | info  when indications go out (default idle)
  reports <com> <ms> <status>   status reports: delay and TP-ST (default 200 0)
  reports <com> ack <ms>        how long +CMT/+CDS wait for AT+CNMA (default 10000)
  record                  the record's JSON lines, then a line "END"
  clear                   empties the in-memory record -> OK
  csca <com> <number>     the service-centre number of a modem -> OK
  quit                    -> OK, and the simulator ends
  anything else           -> ERR <text>

Record lines (JSON objects):
  {"com":1,"type":"command","text":"AT"}
  {"com":1,"type":"sms","length":17,"length_ok":true,"octets":17,"pdu":"...",
   "number":"+123456789","toa":"91","text":"Hi","dcs":8,"vp":1,"ref":1,"ok":true,
   "answer":"OK","id":1,"prompt":true}
  {"com":1,"type":"answered","id":1,"after_ms":0}   the final answer to PDU 1 has left
  {"com":1,"type":"cancel",...}  {"com":1,"type":"hangup"}
  {"com":1,"type":"replug","device":"/dev/pts/9"}
  {"com":1,"type":"mode","text":"slow 200"}  {"com":1,"type":"csca","number":"+1555"}
  {"com":1,"type":"incoming","kind":"deliver","route":"indicated","index":1,"pdu":"..."}

Examples:
  morvik-modemsim --ports 2 --first-com 3 --ready-file /tmp/sim.ready
  morvik-modemsim --control-port 7100 --record /tmp/sim.jsonl &
  printf 'mode 1 slow 500 okword\n' | nc 127.0.0.1 7100
  printf 'record\n' | nc 127.0.0.1 7100

SIGTERM and SIGINT end the simulator cleanly (it removes the links it made).
)";
}

bool Options::Parse(int argc, char** argv, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Ends the walk at once with true: later arguments are not looked at and the checks after
        // the loop are skipped, so the caller must test help before it uses the rest. A bad option
        // ahead of --help still fails first.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        // Options without a value must be handled ahead of the check for a following argument, or
        // they would fail as the last word and swallow the next one elsewhere.
        if (arg == "--exit-with-parent") {
            exitWithParent = true;
            continue;
        }
        if (arg == "--stamps") {
            stamps = true;
            continue;
        }
        if (i + 1 >= argc) {
            *error = "unknown option or missing value: " + arg;
            return false;
        }
        // The next argument is taken as the value whatever it looks like, even when it starts with
        // dashes.
        const std::string value = argv[++i];
        bool ok = true;
        if (arg == "--ports") ok = Int(value, 1, 32, ports);
        else if (arg == "--first-com") ok = Int(value, 1, 32, firstCom);
        else if (arg == "--control-port") ok = Int(value, 0, 65535, controlPort);
        else if (arg == "--links") linksDir = value;
        else if (arg == "--paths-file") pathsFile = value;
        else if (arg == "--ready-file") readyFile = value;
        else if (arg == "--record") recordFile = value;
        else if (arg == "--csca") serviceCentre = value;
        else {
            *error = "unknown option: " + arg;
            return false;
        }
        if (!ok) {
            *error = "bad value for " + arg + ": " + value;
            return false;
        }
    }
    // Each value alone is within 1 to 32, but the last COM number counts: --first-com 31 with
    // --ports 2 ends at 32 and passes, with --ports 3 it ends at 33 and fails.
    if (firstCom + ports - 1 > 32) {
        *error = "COM numbers go up to 32: --first-com " + std::to_string(firstCom) + " with --ports " +
                 std::to_string(ports) + " is too many";
        return false;
    }
    // An empty argument to --csca gets this far, since its branch checks nothing; AT+CSCA= refuses
    // an empty number in the same way.
    if (serviceCentre.empty()) {
        *error = "--csca needs a number";
        return false;
    }
    return true;
}
