#pragma once

// The phone texts that the library sends to: an optional "+" and then 1 to 20 decimal
// digits (20 is what an address field holds). Anything else would be encoded as it stands:
// a letter reaches the modem as a different number, a control byte (or a byte that a 7-bit
// line turns into one) ends the PDU early and the rest becomes AT commands.
bool IsSendablePhone(const char* phone);

constexpr int MaxPhoneDigits = 20;
