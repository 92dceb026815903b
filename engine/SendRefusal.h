#pragma once

#include <cstdint>
#include <string>

// The trace line of a SendSms refusal whose reason neither the result nor the error code
// tells the host (these refusals leave the code as it was):
// "SendSms port:<n> phone:<phone>: refused, <reason>".
namespace SendRefusal {

// Writes the line and answers 0, SendSms's refusal. The phone is quoted with its control and
// non-ASCII bytes as \xNN, so that the entry stays one line, and cut after 64 bytes.
int32_t Refuse(int32_t port, const char* phone, const std::string& reason);

}  // namespace SendRefusal
