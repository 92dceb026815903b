/*
 * Steps over the address field by its leading length octet and rewrites one hex digit in place.
 */
#include "engine/StatusReportRequest.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool RequestStatusReport(std::string& pdu)
{
    if (pdu.size() < 2) return false;
    const int high = HexDigit(pdu[0]), low = HexDigit(pdu[1]);
    if (high < 0 || low < 0) return false;
    // Length 00 gives digit 2, length 07 gives digit 16.
    const size_t at = 2 + 2 * static_cast<size_t>(high * 16 + low);
    if (pdu.size() < at + 2) return false;
    const int digit = HexDigit(pdu[at]);
    if (digit < 0) return false;
    // An octet of 11 becomes 31.
    pdu[at] = "0123456789ABCDEF"[digit | 0x2];
    return true;
}
