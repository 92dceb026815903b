#pragma once

#include "CommandLine.h"
#include "ExitStatus.h"
#include "MorvikLibrary.h"
#include "Progress.h"

// --state PORT: opens the port, asks the modem for its network state (GetSmsPortState) and
// prints it on one line: REGISTERED, SIGNAL and NETWORK, tab-separated.
class StateReport {
public:
    StateReport(MorvikLibrary& library, const SendOptions& options, const Progress& progress);
    ExitStatus Run();

private:
    MorvikLibrary& Library;
    const SendOptions& Options;
    const Progress& Say;
};
