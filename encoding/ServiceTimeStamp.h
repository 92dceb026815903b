#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The time stamps of received PDUs (3GPP TS 23.040 9.2.3.11): the service centre's time of an
// SMS-DELIVER, and the discharge time of a status report. Seven octets of swapped decimal
// semi-octets: year, month, day, hour, minute, second, and the zone in quarter hours with
// its sign in bit 3.
namespace ServiceTimeStamp {

constexpr std::size_t Octets = 7;

// The time as "YYYY-MM-DDThh:mm:ss+hh:mm" in the zone it carries; the two-digit year is
// taken as 20YY. False, with the reason, for a semi-octet that is no decimal digit or a
// field out of its range (month 1 to 12, day 1 to 31, hour to 23, minute and second to 59).
bool Decode(const uint8_t* octets, const char* field, std::string& text, std::string& reason);

}  // namespace ServiceTimeStamp
