#pragma once

#include <cstdint>
#include <string>

// Line settings read from a text of the form "baud=9600 parity=N data=8 stop=1" with the
// checks of the Windows parser of such texts: keys without regard to case, blanks between
// the entries, parity N, O, E, M or S, 5 to 8 data bits, 1 or 2 stop bits, a baud rate of
// decimal digits. Whether the device can run at that rate is not its concern.
class LineSettings {
public:
    LineSettings();
    virtual ~LineSettings();

    // False when the text is not accepted; the fields are then left unspecified.
    bool Parse(const std::string& text);

    int32_t Baud;
    char Parity;  // upper case
    int32_t DataBits;
    int32_t StopBits;
};
