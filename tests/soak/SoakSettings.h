#pragma once

#include <cstdint>

// How long and how wide a soak runs, from the environment:
//   MORVIK_SOAK_SECONDS  the phase with faults, in seconds (default 120)
//   MORVIK_SOAK_SEED     the seed of every random choice (default: a new one, printed)
struct SoakSettings {
    int FaultSeconds = 120;
    // After the faults: every modem normal, and every message must go.
    int FinalSeconds = 15;
    uint32_t Seed = 0;
    int Ports = 0;  // the simulator's modems, COM1 .. COM<Ports>
    int Senders = 4;
    int Readers = 2;
    // A sender waits while its port has this many pieces queued.
    int MaxPendingPerPort = 2;

    static SoakSettings FromEnvironment();
};
