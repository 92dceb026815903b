#pragma once

#include <string>

class PduReader;

// The address fields of received PDUs (3GPP TS 23.040 9.1.2.5): the sender of an
// SMS-DELIVER, the recipient in a status report.
namespace ReceivedAddress {

// Reads one address field and gives it as a phone shows it: "+" and the digits for an
// international number, the digits alone for any other number (with "*", "#", "a", "b", "c"
// for the semi-octets A to E), the name for an alphanumeric address (7-bit packed). False,
// with the reason, for a field longer than 20 semi-octets or cut short.
bool Read(PduReader& reader, const char* field, std::string& address, std::string& reason);

}  // namespace ReceivedAddress
