/*
 * Routes operator delete through Release, which either frees a block or, while Keeping is set,
 * fills it with 0xDD and stores its range in Kept. Holds searches those ranges, and StopKeeping
 * frees the blocks. Busy guards Kept and KeptCount, as any thread may delete.
 */
#include "FreedMemory_win.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Block {
    unsigned char* Begin;
    size_t Size;
};

// A fixed array, so that recording a block allocates and deletes nothing itself.
const size_t Capacity = 4096;
Block Kept[Capacity];
size_t KeptCount = 0;
std::atomic<bool> Keeping{false};
std::atomic_flag Busy = ATOMIC_FLAG_INIT;

void Enter()
{
    while (Busy.test_and_set(std::memory_order_acquire)) {
    }
}

void Leave() { Busy.clear(std::memory_order_release); }

void Release(void* p)
{
    if (p == nullptr)
        return;
    if (Keeping.load()) {
        Enter();
        if (KeptCount < Capacity) {
            // operator new takes its blocks from malloc.
            const size_t size = _msize(p);
            std::memset(p, 0xDD, size);
            Kept[KeptCount++] = Block{static_cast<unsigned char*>(p), size};
            Leave();
            return;
        }
        Leave();
    }
    std::free(p);
}

}  // namespace

namespace FreedMemory {

void StartKeeping() { Keeping.store(true); }

void StopKeeping()
{
    Keeping.store(false);
    Enter();
    for (size_t i = 0; i < KeptCount; ++i)
        std::free(Kept[i].Begin);
    KeptCount = 0;
    Leave();
}

bool Holds(const void* address)
{
    const auto* at = static_cast<const unsigned char*>(address);
    Enter();
    bool held = false;
    // The end is exclusive: a 16-byte block at 0x1000 holds 0x1000 to 0x100F.
    for (size_t i = 0; i < KeptCount && !held; ++i)
        held = at >= Kept[i].Begin && at < Kept[i].Begin + Kept[i].Size;
    Leave();
    return held;
}

}  // namespace FreedMemory

void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
