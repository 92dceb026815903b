#pragma once

#include <cstdint>

// The longest wait for the modem's answer to a PDU. Without a bound one silent modem would
// hold the single worker, and with it every port, forever. A test build of the library
// shortens it so that a test can reach it.
#ifndef MORVIK_SEND_WAIT_SECONDS
#define MORVIK_SEND_WAIT_SECONDS 60
#endif

constexpr int32_t SendWaitSeconds = MORVIK_SEND_WAIT_SECONDS;
static_assert(SendWaitSeconds > 0, "the send wait needs a bound");
