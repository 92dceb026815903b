// morvik-pdu: shows what the library would send for a message, one line per piece, and
// what it makes of received PDUs (--decode).

#include "DecodedView.h"

#include "encoding/AnsiCodePage.h"
#include "encoding/PartCutter.h"
#include "encoding/PartEncoder.h"
#include "encoding/PduEncoder.h"
#include "encoding/PhoneText.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Printed as it stands by --help. The defaults and ranges it states are set in Arguments and
// ParseReference, so a change there needs one here.
const char Usage[] =
    "Usage: morvik-pdu [--national 0|1] [--concatenate 0|1] [--alphabet 0|1]\n"
    "                  [--reference N] [--] PHONE TEXT\n"
    "       morvik-pdu --decode PDU...\n"
    "       morvik-pdu --code-page\n"
    "       morvik-pdu --help\n"
    "\n"
    "Cuts TEXT into the pieces that the library sends and encodes each piece for PHONE\n"
    "as an SMS-SUBMIT PDU (validity 10 minutes, no service-centre address), as the\n"
    "library does. By default, as the library without [Text] settings: pieces of at\n"
    "most 70 bytes, each a UCS-2 message of its own.\n"
    "\n"
    "Options:\n"
    "  --national 0|1     address type: 1 (the default) gives 91, international;\n"
    "                     0 gives A1, national\n"
    "  --concatenate 0|1  1: a text longer than one SMS goes as the parts of one\n"
    "                     concatenated message (the setting Concatenate of [Text])\n"
    "  --alphabet 0|1     1: a text that the GSM 7-bit alphabet holds goes 7-bit (the\n"
    "                     setting Alphabet of [Text]); 0 (the default): UCS-2\n"
    "  --reference N      the reference, 0 to 255, in the parts of a concatenated\n"
    "                     message (default 0; the library counts up per port)\n"
    "  --decode PDU...    decode received PDUs (SMS-DELIVER, SMS-STATUS-REPORT, in hex\n"
    "                     with the service centre's address first, as +CMGL lists them):\n"
    "                     one line per PDU, then one per message with its parts joined,\n"
    "                     texts in UTF-8; exit 1 when one did not decode\n"
    "  --code-page        print the ANSI code page in which TEXT is read, and exit\n"
    "                     (65001, UTF-8, on Linux)\n"
    "  --help             print this help, and exit\n"
    "  --                 end of options (for a TEXT that starts with '-')\n"
    "\n"
    "Output: one line per piece, in order:\n"
    "  LENGTH PDU\n"
    "LENGTH is the number that AT+CMGS=%03d announces, in that form (at least three\n"
    "digits, zero-padded); PDU is the upper-case hexadecimal text written after it. The\n"
    "two fields are separated by one blank; nothing else is printed on standard output.\n"
    "\n"
    "Exit status: 0 done, 1 encoding failed or the text needs more than 255 parts\n"
    "(--decode: a PDU did not decode), 2 bad arguments.\n";

// Filled by Parse and read by Run. Phone and Message point into argv, which lives as long as the
// process; they stay null with --help, --code-page and --decode, so Run must deal with those three
// first. Pdus is filled only for --decode.
struct Arguments {
    int National = 1;
    TextSettings Text;
    int Reference = 0;
    bool Help = false;
    bool CodePage = false;
    bool Decode = false;
    std::vector<std::string> Pdus;
    const char* Phone = nullptr;
    const char* Message = nullptr;
};

// Writes the reason to standard error and returns 2, so that Parse can end with "return
// Refuse(...)" and main can pass the number on as the exit status.
int Refuse(const char* message)
{
    std::fprintf(stderr, "morvik-pdu: %s\nTry 'morvik-pdu --help'.\n", message);
    return 2;
}

// The options that take 0 or 1.
bool IsSwitch(const char* arg)
{
    return std::strcmp(arg, "--national") == 0 || std::strcmp(arg, "--concatenate") == 0 ||
           std::strcmp(arg, "--alphabet") == 0;
}

// Compares the whole text, so "01", "yes" and an empty value are refused; on is left untouched
// then.
bool ParseSwitch(const char* value, bool& on)
{
    if (std::strcmp(value, "0") != 0 && std::strcmp(value, "1") != 0)
        return false;
    on = value[0] == '1';
    return true;
}

bool ParseReference(const char* text, int& reference)
{
    int value = 0;
    int digits = 0;
    // At most four digits are read, which keeps value below 10000 and far from overflow. "0255"
    // gives 255, while "00255" stops with its last 5 unread and is refused below.
    for (; *text >= '0' && *text <= '9' && digits < 4; ++text, ++digits)
        value = value * 10 + (*text - '0');
    // The digit count catches the empty text, which would otherwise pass as 0. "256" fails by its
    // value, "-1" and "12x" by the character left over.
    if (*text != '\0' || digits == 0 || value > 255)
        return false;
    reference = value;
    return true;
}

// 0 when the arguments are usable, else the exit status after the message.
int Parse(int argc, char** argv, Arguments& args)
{
    std::vector<const char*> operands;
    // Cleared by "--"; from then on each argument is an operand, even one that reads "--help".
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            // Only noted here, and the loop goes on: an unknown option later on the line is still
            // refused with status 2 instead of the help being shown.
            args.Help = true;
        } else if (options && std::strcmp(arg, "--decode") == 0) {
            // Takes no value of its own. The PDUs are collected as operands, so they may stand
            // before it or have other options between them.
            args.Decode = true;
        } else if (options && std::strcmp(arg, "--code-page") == 0) {
            args.CodePage = true;
        } else if (options && IsSwitch(arg)) {
            bool on = false;
            if (i + 1 >= argc)
                return Refuse((std::string(arg) + " needs a value, 0 or 1").c_str());
            // The increment steps over the value, so that the loop does not take it for an
            // operand.
            if (!ParseSwitch(argv[++i], on))
                return Refuse((std::string(arg) + " takes 0 or 1").c_str());
            // The last branch is --alphabet, the one name of IsSwitch not tested here. A name
            // added to IsSwitch needs its own test, or it would set SevenBit.
            if (std::strcmp(arg, "--national") == 0)
                args.National = on ? 1 : 0;
            else if (std::strcmp(arg, "--concatenate") == 0)
                args.Text.Concatenate = on;
            else
                args.Text.SevenBit = on;
        } else if (options && std::strcmp(arg, "--reference") == 0) {
            // The bound is tested first, so argv[i + 1] is not read when the option stands last.
            // The index moves on only after the value was accepted.
            if (i + 1 >= argc || !ParseReference(argv[i + 1], args.Reference))
                return Refuse("--reference takes a number from 0 to 255");
            ++i;
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            std::string message = "unknown option ";
            message += arg;
            return Refuse(message.c_str());
        } else {
            // An empty argument and a lone "-" end up here too, so an empty PHONE or TEXT is
            // counted as an operand and gets its own message below.
            operands.push_back(arg);
        }
    }
    // These two need no operands, and any that were given are ignored.
    if (args.Help || args.CodePage)
        return 0;
    if (args.Decode) {
        if (operands.empty())
            return Refuse("--decode needs at least one PDU");
        // Copies the operands into strings, so Pdus does not depend on argv.
        args.Pdus.assign(operands.begin(), operands.end());
        return 0;
    }
    if (operands.size() < 2)
        return Refuse("missing PHONE or TEXT");
    if (operands.size() > 2)
        return Refuse("too many arguments (quote a TEXT with blanks)");
    args.Phone = operands[0];
    args.Message = operands[1];
    // Tested before IsSendablePhone, so that an empty PHONE is called empty rather than badly
    // formed.
    if (args.Phone[0] == '\0')
        return Refuse("PHONE is empty");
    if (!IsSendablePhone(args.Phone))
        return Refuse("PHONE must be digits, 1 to 20, with or without a leading '+'");
    if (args.Message[0] == '\0')
        return Refuse("TEXT is empty");
    return 0;
}

// The output written whole; a failed write is said, not only given as the exit status.
bool Flushed()
{
    // Standard output may be buffered, so a full disk can show up as late as this flush. ferror
    // also catches an earlier write that failed although the flush now succeeds.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "morvik-pdu: the output could not be written\n");
    return false;
}

// Does the one thing the arguments ask for and returns the exit status. When several modes are
// given, help wins over the code page and the code page over decoding; a text is cut and encoded
// only when none of them is set.
int Run(const Arguments& args)
{
    if (args.Help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (args.CodePage) {
        std::printf("%u\n", static_cast<unsigned>(AnsiCodePage::Identifier()));
        return 0;
    }
    if (args.Decode) {
        const bool all = DecodedView::Print(args.Pdus, stdout);
        // Flushed stands first so that a failed write is reported even when a PDU did not decode
        // as well; either one gives 1.
        return Flushed() && all ? 0 : 1;
    }
    std::vector<MessagePart> parts;
    if (!CutParts(args.Message, args.Text, parts)) {
        std::fprintf(stderr, "morvik-pdu: the text needs more than %d parts\n", static_cast<int>(MaxParts));
        return 1;
    }
    for (MessagePart& part : parts) {
        // All parts of one message carry the same reference, by which the receiver knows that they
        // belong together. ParseReference has kept it within 0 to 255, so the cast loses nothing.
        // Pieces that stand alone are left as they were cut.
        if (part.Coding.Concatenated())
            part.Coding.Reference = static_cast<uint8_t>(args.Reference);
        std::string pdu;
        if (!EncodePart(args.Phone, part.Text.c_str(), part.Coding, args.National, pdu)) {
            std::fprintf(stderr, "morvik-pdu: encoding a piece failed\n");
            // Lines of earlier pieces may already be on the output, so a caller has to look at the
            // exit status before using them.
            return 1;
        }
        std::printf("%03d %s\n", CmgsLength(pdu), pdu.c_str());
    }
    return Flushed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Arguments args;
        // When this is not 0, Parse has already written its message, and nothing is left but to
        // return the number.
        const int refused = Parse(argc, argv, args);
        if (refused != 0)
            return refused;
        return Run(args);
    } catch (...) {
        // No exception leaves main: each ends in this line and status 1 instead of terminating the
        // process abnormally.
        std::fprintf(stderr, "morvik-pdu: out of memory\n");
        return 1;
    }
}
