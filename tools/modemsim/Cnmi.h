#pragma once

#include <string>
#include <vector>

// AT+CNMI: how a modem tells its user of new messages and status reports (3GPP TS 27.005
// 3.4.1), and which settings this modem accepts, so that a test can make it refuse some.
class Cnmi {
public:
    struct Setting {
        int mode = 0;  // 0 keep the indications in the modem, 1..3 send them
        int mt = 0;    // messages: 0 store, 1 store and +CMTI, 2 +CMT with the PDU, 3 as 1
        int bm = 0;
        int ds = 0;    // status reports: 0 store, 1 +CDS with the PDU, 2 store and +CDSI
        int bfr = 0;   // at a change to mode 1..3: 0 send what was kept, 1 drop it
        std::string Text() const;
    };

    // The arguments of AT+CNMI=; those left out are 0. False when malformed or out of range.
    static bool Parse(const std::string& args, Setting& out);
    static const char* Ranges() { return "(0-3),(0-3),(0-3),(0-2),(0,1)"; }

    // "all", "none", or settings such as 2,1,0,2,0, where * stands for any value.
    bool SetAccepted(const std::vector<std::string>& words, std::string* error);
    bool Accepts(const Setting& setting) const;

private:
    bool all_ = true;
    std::vector<std::vector<int>> patterns_;  // -1 for *
};
