/*
 * Routes the replaced forms of operator new and delete through one malloc and free pair that keeps
 * an atomic total of the bytes held. Both sides count the block's usable size, not the size
 * requested, so a delete that is given no size still subtracts exactly what was added.
 */
#include "CountingAllocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> InUse{0};

void* Allocate(std::size_t size)
{
    // malloc(0) may return null, which operator new would take for exhausted memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) InUse.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void Release(void* p)
{
    if (p == nullptr) return;
    // The size must be read before free, while the block is still valid.
    InUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

long long CountingAllocator::BytesInUse() { return InUse.load(); }

void* operator new(std::size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* operator new[](std::size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
