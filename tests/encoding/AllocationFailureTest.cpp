// Runs the encoder with the n-th allocation failing, for every n, through a replacement of
// the global operator new that this test program alone carries.

#include "encoding/PduEncoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Allocations left before one fails; negative: no failure armed.
std::atomic<long> AllocationsLeft{-1};

void* Allocate(std::size_t size)
{
    long left = AllocationsLeft.load();
    if (left == 0)
        return nullptr;
    if (left > 0)
        AllocationsLeft.store(left - 1);
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

// The pairs below are malloc and free underneath, which the compiler cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(EncodeSMSWithoutMemory, FailsCleanlyAtEveryAllocation)
{
    // Long enough that every text is on the heap.
    const std::string phone = "+4915112345678901234567";
    const std::string text(70, 'x');
    std::string expected;
    ASSERT_TRUE(EncodeSMS(phone.c_str(), text.c_str(), 1, expected));

    long failures = 0;
    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 1000) << "the encoder never got through";
        std::string pdu = "kept as it was, long enough to be on the heap";
        const std::string before = pdu;
        bool encoded = false, threw = false;
        AllocationsLeft.store(allowed);
        try {
            encoded = EncodeSMS(phone.c_str(), text.c_str(), 1, pdu);
        } catch (...) {
            threw = true;
        }
        AllocationsLeft.store(-1);
        EXPECT_FALSE(threw) << "after " << allowed << " allocations";
        if (encoded) {
            EXPECT_EQ(pdu, expected);
            break;
        }
        ++failures;
        EXPECT_EQ(pdu, before) << "after " << allowed << " allocations";
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
