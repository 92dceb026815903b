#pragma once

#include <string>

// What a refusal of the modem (+CMS ERROR <cause>, 3GPP TS 27.005 3.2.5; 0 for a plain
// ERROR) means for the row and for the port.
enum class CauseKind {
    Temporary, // the network may take it later: the row is tried again after a pause
    Permanent, // the message or its number is refused as such: the row ends `failed`
    Port,      // the modem, its SIM or its network is not ready: the port rests, the row goes elsewhere
};

CauseKind ClassifyCause(int cause);
// A few words on the cause, for the row's reason and the log.
std::string DescribeCause(int cause);
