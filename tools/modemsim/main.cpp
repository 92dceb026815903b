// morvik-modemsim: GSM modems in PDU mode on pseudo-terminals (see --help).
#include <cstdio>
#include <string>

#include "Options.h"
#include "Simulator.h"

// Exit codes are 2 for bad options, 1 when starting or polling fails, and 0 for help or a normal
// end.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!options.Parse(argc, argv, &error)) {
        std::fprintf(stderr, "morvik-modemsim: %s\n(see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(Options::Usage(), stdout);
        return 0;
    }
    Simulator simulator(options);
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "morvik-modemsim: %s\n", error.c_str());
        // Returning destroys the simulator, and its destructor undoes a half-finished Start.
        return 1;
    }
    return simulator.Run();
}
