#pragma once

#include <cstdio>
#include <string>
#include <vector>

// morvik-pdu --decode: the decoder's view of received PDUs (as a modem lists them in PDU
// mode), one line per PDU, then one line per message with its parts joined, as a host gets
// them from GetSmsReceived. Texts are printed as UTF-8.
class DecodedView {
public:
    // Writes the lines to out; false when a PDU did not decode (the others are still shown).
    static bool Print(const std::vector<std::string>& pdus, std::FILE* out);
};
