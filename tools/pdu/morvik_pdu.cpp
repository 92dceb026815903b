// morvik-pdu: shows what the library would send for a message, one line per piece.

#include "encoding/AnsiCodePage.h"
#include "encoding/MessageCutter.h"
#include "encoding/PduEncoder.h"
#include "encoding/PhoneText.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char Usage[] =
    "Usage: morvik-pdu [--national 0|1] [--] PHONE TEXT\n"
    "       morvik-pdu --code-page\n"
    "       morvik-pdu --help\n"
    "\n"
    "Cuts TEXT into the pieces of at most 70 bytes that the library sends as separate\n"
    "messages and encodes each piece for PHONE as an SMS-SUBMIT PDU (UCS-2, validity\n"
    "10 minutes, no service-centre address), as the library does.\n"
    "\n"
    "Options:\n"
    "  --national 0|1  address type: 1 (the default) gives 91, international;\n"
    "                  0 gives A1, national\n"
    "  --code-page     print the ANSI code page in which TEXT is read, and exit\n"
    "                  (65001, UTF-8, on Linux)\n"
    "  --help          print this help, and exit\n"
    "  --              end of options (for a TEXT that starts with '-')\n"
    "\n"
    "Output: one line per piece, in order:\n"
    "  LENGTH PDU\n"
    "LENGTH is the number that AT+CMGS=%03d announces, in that form (at least three\n"
    "digits, zero-padded); PDU is the upper-case hexadecimal text written after it. The\n"
    "two fields are separated by one blank; nothing else is printed on standard output.\n"
    "\n"
    "Exit status: 0 done, 1 encoding failed, 2 bad arguments.\n";

struct Arguments {
    int National = 1;
    bool Help = false;
    bool CodePage = false;
    const char* Phone = nullptr;
    const char* Text = nullptr;
};

int Refuse(const char* message)
{
    std::fprintf(stderr, "morvik-pdu: %s\nTry 'morvik-pdu --help'.\n", message);
    return 2;
}

// 0 when the arguments are usable, else the exit status after the message.
int Parse(int argc, char** argv, Arguments& args)
{
    std::vector<const char*> operands;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            args.Help = true;
        } else if (options && std::strcmp(arg, "--code-page") == 0) {
            args.CodePage = true;
        } else if (options && std::strcmp(arg, "--national") == 0) {
            if (i + 1 >= argc)
                return Refuse("--national needs a value, 0 or 1");
            const char* value = argv[++i];
            if (std::strcmp(value, "0") == 0)
                args.National = 0;
            else if (std::strcmp(value, "1") == 0)
                args.National = 1;
            else
                return Refuse("--national takes 0 or 1");
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            std::string message = "unknown option ";
            message += arg;
            return Refuse(message.c_str());
        } else {
            operands.push_back(arg);
        }
    }
    if (args.Help || args.CodePage)
        return 0;
    if (operands.size() < 2)
        return Refuse("missing PHONE or TEXT");
    if (operands.size() > 2)
        return Refuse("too many arguments (quote a TEXT with blanks)");
    args.Phone = operands[0];
    args.Text = operands[1];
    if (args.Phone[0] == '\0')
        return Refuse("PHONE is empty");
    if (!IsSendablePhone(args.Phone))
        return Refuse("PHONE must be digits, 1 to 20, with or without a leading '+'");
    if (args.Text[0] == '\0')
        return Refuse("TEXT is empty");
    return 0;
}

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
    for (const std::string& piece : CutMessage(args.Text)) {
        std::string pdu;
        if (!EncodeSMS(args.Phone, piece.c_str(), args.National, pdu)) {
            std::fprintf(stderr, "morvik-pdu: encoding a piece failed\n");
            return 1;
        }
        std::printf("%03d %s\n", CmgsLength(pdu), pdu.c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Arguments args;
        const int refused = Parse(argc, argv, args);
        if (refused != 0)
            return refused;
        return Run(args);
    } catch (...) {
        std::fprintf(stderr, "morvik-pdu: out of memory\n");
        return 1;
    }
}
