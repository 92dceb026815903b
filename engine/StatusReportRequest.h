#pragma once

#include <string>

// Sets TP-SRR (bit 5 of the first octet, after the service centre's address field) in an
// SMS-SUBMIT PDU in hexadecimal: the network then sends a status report for the piece.
// Nothing else in the PDU changes. False for a PDU too short to hold that octet.
bool RequestStatusReport(std::string& pdu);
