#pragma once

#include <atomic>
#include <cstdint>

#include "engine/AnswerLedger.h"
#include "engine/EngineLimits.h"
#include "engine/LineClassifier.h"
#include "engine/PortReceiver.h"
#include "support/Lock.h"

class ModemPort;

// One slot of the engine's port table.
//
// Exchange is held for a whole exchange on the port (an opening, a send) and for its
// closing. So a ModemPort is never closed or destroyed while another thread talks to it,
// and two exchanges never share a port (they would take each other's answer lines).
// Closing counts the threads waiting to close the port: a running exchange sees it at its
// next poll and ends, so a closer waits about 100 ms, never behind a whole 60 s send wait;
// only a piece's writes, once begun, are finished first (a classic PDU takes seconds). Port is read without the lock only to test whether the port is open.
// CloseRequests counts this port's entries in the engine's close queue (changed under the
// engine's lock): a write that waits for a busy line gives up when one comes.
// Lines tells what each received line is and, with Ledger, whose answer it is; Receiver is
// the port's receiving side ([Receive] Enabled=1); all three guarded by Exchange. GraceEndsMs is when the grace of
// the port's owed prompt ends (0: none), for the worker that picks the next piece: while it
// runs, the other ports' pieces go first.
struct PortSlot {
    Lock Exchange;
    std::atomic<ModemPort*> Port{nullptr};
    std::atomic<int32_t> Closing{0};
    std::atomic<int32_t> CloseRequests{0};
    std::atomic<uint64_t> GraceEndsMs{0};
    AnswerLedger Ledger{2ull * SendWaitSeconds * 1000};
    LineClassifier Lines;
    PortReceiver Receiver;
};
