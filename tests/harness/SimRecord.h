#pragma once

#include <map>
#include <string>

// One line of the modem simulator's record: a flat JSON object.
struct SimRecord {
    int com = 0;
    std::string type;     // "command", "sms", "incoming", "cancel", "hangup", "mode", "csca", "clear"
    std::string text;     // command line, message text (UTF-8) or mode words
    std::string number;   // destination of a message, or the new service-centre number
    std::string toa;      // type of address, two hexadecimal digits ("91", "A1")
    int length = -1;      // the length that AT+CMGS announced
    bool length_ok = false;
    bool ok = false;      // the PDU was well formed and its length right
    std::string pdu;
    int dcs = -1;
    int vp = -1;
    int ref = -1;         // the +CMGS reference given, -1 when none
    std::string answer;   // what the modem answered after the PDU ("OK", "ERROR", ...)
    std::string error;    // why the PDU was refused
    std::map<std::string, std::string> fields;  // every field, strings unquoted
    std::string raw;      // the line as the simulator wrote it

    // Any field by name ("sca", "udh", "octets", ...), "" when absent.
    std::string Field(const std::string& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    }

    // Parses one record line; false when it is not a flat JSON object.
    static bool Parse(const std::string& line, SimRecord& out);
};
