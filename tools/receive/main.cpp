// morvik-receive: a small host of the library that prints what the modems receive. Loads
// it by path, opens the ports, and prints each received message and delivery report as the
// library hands it over, until Ctrl-C or --seconds. --help has the details.
#include <cstdio>
#include <exception>
#include <string>

#include "MorvikLibrary.h"
#include "ReceiveCommandLine.h"
#include "ReceiveExit.h"
#include "Receiver.h"
#include "StopRequest.h"

namespace {

int Exit(ReceiveExit status) { return static_cast<int>(status); }

int Run(int argc, char** argv)
{
    ReceiveOptions options;
    std::string error;
    if (!ReceiveCommandLine::Parse(argc, argv, options, error)) {
        std::fprintf(stderr, "morvik-receive: %s\nNothing was loaded. Try 'morvik-receive --help'.\n", error.c_str());
        return Exit(ReceiveExit::BadArguments);
    }
    if (options.Help) {
        std::fputs(ReceiveCommandLine::Usage(), stdout);
        return Exit(ReceiveExit::Listened);
    }
    MorvikLibrary library;
    if (!library.Load(options.Library, {"OpenSms", "GetSmsError", "FreeSmsRes", "GetSmsReceived", "GetSmsReport"},
                      "one that does not receive", error)) {
        std::fprintf(stderr, "morvik-receive: cannot use the library %s: %s\n", options.Library.c_str(), error.c_str());
        std::fprintf(stderr, "morvik-receive: give its path with --library PATH\n");
        return Exit(ReceiveExit::NoLibrary);
    }
    std::fprintf(stderr, "morvik-receive: loaded %s\n", options.Library.c_str());
    StopRequest::Install();
    return Exit(Receiver(library, options).Run());
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "morvik-receive: %s\n", failure.what());
        return Exit(ReceiveExit::Failed);
    }
}
