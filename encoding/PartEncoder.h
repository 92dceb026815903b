#pragma once

#include <cstdint>
#include <string>

#include "encoding/PartCoding.h"

// The SMS-SUBMIT PDU of one piece as its coding says. The default coding gives EncodeSMS's
// PDU. 7-bit sets data coding 00 and packs the septets; a part of a concatenated message
// carries the concatenation header and sets TP-UDHI in the first octet. Returns false,
// leaving pdu untouched, on any failure: out of memory, a failed code-page conversion, a
// null text, a 7-bit piece with a character outside the alphabet, and (but for the default
// coding, which encodes any length) a piece that does not fit one SMS. Never throws.
bool EncodePart(const char* phone, const char* text, const PartCoding& coding, int32_t nationalMode,
                std::string& pdu);
