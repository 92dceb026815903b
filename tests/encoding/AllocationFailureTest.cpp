// Runs the encoder, the decoder and the joiner of received parts with the n-th allocation
// failing, for every n, through a replacement of the global operator new that this test
// program alone carries.

#include "encoding/PartCutter.h"
#include "encoding/PartEncoder.h"
#include "encoding/PartJoiner.h"
#include "encoding/PduEncoder.h"
#include "encoding/ReceivedPdu.h"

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

// Runs encode with the first allocation failing, then the second, and so on until it gets
// through: every failed run throws nothing and leaves the PDU as it was, at least one fails,
// and the run that gets through gives expected.
template <typename Encode>
void ExpectCleanFailuresUntilEncoded(const Encode& encode, const std::string& expected)
{
    long failures = 0;
    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 1000) << "the encoder never got through";
        std::string pdu = "kept as it was, long enough to be on the heap";
        const std::string before = pdu;
        bool encoded = false, threw = false;
        AllocationsLeft.store(allowed);
        try {
            encoded = encode(pdu);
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

TEST(EncodeSMSWithoutMemory, FailsCleanlyAtEveryAllocation)
{
    // Long enough that every text is on the heap.
    const std::string phone = "+4915112345678901234567";
    const std::string text(70, 'x');
    std::string expected;
    ASSERT_TRUE(EncodeSMS(phone.c_str(), text.c_str(), 1, expected));

    ExpectCleanFailuresUntilEncoded([&](std::string& pdu) { return EncodeSMS(phone.c_str(), text.c_str(), 1, pdu); },
                                    expected);
}

TEST(EncodePartWithoutMemory, FailsCleanlyAtEveryAllocation)
{
    const std::string phone = "+4915112345678901234567";
    PartCoding sevenBitPart;
    sevenBitPart.SevenBit = true;
    sevenBitPart.Count = 2;
    sevenBitPart.Number = 1;
    PartCoding ucs2Part = sevenBitPart;
    ucs2Part.SevenBit = false;
    PartCoding sevenBit;
    sevenBit.SevenBit = true;
    const struct {
        const char* Name;
        std::string Text;
        PartCoding Coding;
    } rows[] = {
        {"7-bit part", std::string(150, 'x') + "[", sevenBitPart},
        {"UCS-2 part", std::string(67, 'x'), ucs2Part},
        {"7-bit", std::string(160, 'x'), sevenBit},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string expected;
        ASSERT_TRUE(EncodePart(phone.c_str(), row.Text.c_str(), row.Coding, 1, expected));
        ExpectCleanFailuresUntilEncoded(
            [&](std::string& pdu) { return EncodePart(phone.c_str(), row.Text.c_str(), row.Coding, 1, pdu); },
            expected);
    }
}

// The cut may throw, but only std::bad_alloc, and then leaves the caller's parts alone.
TEST(CutPartsWithoutMemory, ThrowsBadAllocAndKeepsTheParts)
{
    const std::string text(400, 'x');
    TextSettings settings;
    settings.Concatenate = true;
    settings.SevenBit = true;
    std::vector<MessagePart> expected;
    ASSERT_TRUE(CutParts(text.c_str(), settings, expected));
    ASSERT_EQ(expected.size(), 3u);

    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 10000) << "the cut never got through";
        std::vector<MessagePart> parts(1);
        parts[0].Text = "kept as it was, long enough to be on the heap";
        bool cut = false, badAlloc = false;
        AllocationsLeft.store(allowed);
        try {
            cut = CutParts(text.c_str(), settings, parts);
        } catch (const std::bad_alloc&) {
            badAlloc = true;
        }
        AllocationsLeft.store(-1);
        if (cut) {
            ASSERT_EQ(parts.size(), expected.size());
            for (std::size_t i = 0; i < parts.size(); ++i)
                EXPECT_EQ(parts[i].Text, expected[i].Text);
            break;
        }
        ASSERT_TRUE(badAlloc) << "after " << allowed << " allocations";
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].Text, "kept as it was, long enough to be on the heap");
    }
}

// The decoder throws nothing: out of memory is a failure with its reason, the PDU as it was.
TEST(ReceivedPduWithoutMemory, FailsCleanlyAtEveryAllocation)
{
    const std::string hex = "0791947122723033400C914477000910320008622142810350001B0608041234020100DC006E00EF"
                            "006300F8006400E90020D83DDE00";
    long failures = 0;
    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 1000) << "the decoder never got through";
        ReceivedPdu pdu;
        pdu.Message.Sender = "kept as it was, long enough to be on the heap";
        std::string reason;
        AllocationsLeft.store(allowed);
        const bool decoded = ReceivedPdu::Decode(hex.data(), hex.size(), pdu, reason);
        AllocationsLeft.store(-1);
        if (decoded) {
            EXPECT_EQ(pdu.Message.Sender, "+447700900123");
            EXPECT_EQ(pdu.Message.Text(), "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xF0\x9F\x98\x80");
            break;
        }
        ++failures;
        EXPECT_EQ(reason, "out of memory") << "after " << allowed << " allocations";
        EXPECT_EQ(pdu.Message.Sender, "kept as it was, long enough to be on the heap");
    }
    EXPECT_GT(failures, 0);
}

// The joiner throws std::bad_alloc and then holds what it held: the part can come again.
TEST(PartJoinerWithoutMemory, ThrowsBadAllocAndHoldsWhatItHeld)
{
    DeliverMessage part;
    part.Sender = "+4915112345678901234567";
    part.SentAt = "2026-12-24T18:30:05+01:00";
    part.Data.Part = {42, 2, 1, false};
    part.Data.Units = std::u16string(67, u'x');
    DeliverMessage second = part;
    second.Data.Part.Number = 2;
    second.Data.Units = std::u16string(67, u'y');
    const PartJoiner::Clock::time_point now{};

    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 1000) << "the joiner never got through";
        PartJoiner joiner(std::chrono::seconds(30), 4);
        std::vector<JoinedMessage> ready;
        bool threw = false;
        AllocationsLeft.store(allowed);
        try {
            joiner.Add(1, part, now, ready);
            joiner.Add(1, second, now, ready);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        AllocationsLeft.store(-1);
        if (!threw) {
            ASSERT_EQ(ready.size(), 1u);
            EXPECT_EQ(ready[0].Text, std::string(67, 'x') + std::string(67, 'y'));
            break;
        }
        // Whichever part failed, the joiner takes the rest of them as if it had never come.
        ASSERT_TRUE(ready.empty());
        const std::size_t held = joiner.Incomplete();
        ASSERT_LE(held, 1u);
        if (held == 0)
            joiner.Add(1, part, now, ready);
        joiner.Add(1, second, now, ready);
        ASSERT_EQ(ready.size(), 1u) << "after " << allowed << " allocations";
        EXPECT_EQ(ready[0].Text, std::string(67, 'x') + std::string(67, 'y'));
        EXPECT_EQ(joiner.Incomplete(), 0u);
    }
}

}  // namespace
