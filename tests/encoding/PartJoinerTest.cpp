/*
 * Tests how PartJoiner collects received parts and hands over whole messages. Add files a part
 * under its message and appends to the ready list once the last part is there; Expire hands over
 * messages whose wait has ended, and Flush those that remain. Exceeding the bound on waiting
 * messages also pushes one out. Time comes in as an argument, so the tests move the clock by
 * adding to a fixed start and never sleep.
 */
#include "encoding/PartJoiner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = PartJoiner::Clock;

const Clock::time_point Start{};

// The part number also becomes the last digit of the time stamp's seconds, so a test can tell
// which part a joined message took its time from. This works for numbers 1 to 9 only.
DeliverMessage Part(const std::u16string& text, uint8_t number, uint8_t count = 3, uint16_t reference = 42,
                    const char* sender = "+4915112345678")
{
    DeliverMessage message;
    message.Sender = sender;
    message.SentAt = "2026-12-24T18:30:0" + std::to_string(number) + "+01:00";
    message.Data.Units = text;
    message.Data.Part = {reference, count, number, false};
    return message;
}

const std::u16string Texts[] = {u"Teil eins, ", u"Teil zwei, ", u"Teil drei."};

TEST(PartJoiner, JoinsThePartsInOrderWhateverOrderTheyComeIn)
{
    const std::vector<std::vector<uint8_t>> orders = {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}, {3, 2, 1}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        PartJoiner joiner(30s, 8);
        std::vector<JoinedMessage> ready;
        for (const uint8_t number : order) {
            // Checked before each part is added, so a message handed over before its third part
            // fails here.
            EXPECT_TRUE(ready.empty());
            joiner.Add(2, Part(Texts[number - 1], number), Start, ready);
        }
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].Port, 2);
        EXPECT_EQ(ready[0].Sender, "+4915112345678");
        EXPECT_EQ(ready[0].Text, "Teil eins, Teil zwei, Teil drei.");
        EXPECT_EQ(ready[0].SentAt, "2026-12-24T18:30:01+01:00");
        EXPECT_TRUE(ready[0].Missing.empty());
        EXPECT_EQ(joiner.Incomplete(), 0u);
    }
}

TEST(PartJoiner, HandsAMessageOfItsOwnOverAtOnce)
{
    PartJoiner joiner(30s, 8);
    std::vector<JoinedMessage> ready;
    // The concatenation data keeps its defaults, which is how a message that is not part of a
    // longer one reaches the joiner.
    DeliverMessage single;
    single.Sender = "Morvik";
    single.SentAt = "2026-06-30T23:59:59+05:30";
    single.Data.Units = u"STOP";
    joiner.Add(1, single, Start, ready);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].Text, "STOP");
    EXPECT_EQ(ready[0].SentAt, single.SentAt);
    EXPECT_EQ(joiner.Incomplete(), 0u);
}

TEST(PartJoiner, TakesARepeatedPartOnceAndItDoesNotProlongTheWait)
{
    PartJoiner joiner(30s, 8);
    std::vector<JoinedMessage> ready;
    joiner.Add(1, Part(u"first ", 1, 2), Start, ready);
    // The repeat has a different text so that the result shows which copy counts: the first one.
    // Its arrival at 20 s leaves the deadline at 30 s, not 50 s.
    joiner.Add(1, Part(u"again ", 1, 2), Start + 20s, ready);
    Clock::time_point deadline;
    ASSERT_TRUE(joiner.NextDeadline(deadline));
    EXPECT_EQ(deadline, Start + 30s);
    joiner.Add(1, Part(u"second", 2, 2), Start + 21s, ready);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].Text, "first second");
}

TEST(PartJoiner, KeepsMessagesApartByPortSenderReferenceAndCount)
{
    // Each of the four parts numbered 2 would complete the first message if its differing field
    // were left out of the comparison. Only the last part added matches in port, sender, reference
    // and count.
    PartJoiner joiner(30s, 8);
    std::vector<JoinedMessage> ready;
    joiner.Add(1, Part(u"a1", 1, 2, 7, "+111"), Start, ready);
    joiner.Add(2, Part(u"b2", 2, 2, 7, "+111"), Start, ready);   // another port
    joiner.Add(1, Part(u"c2", 2, 2, 7, "+222"), Start, ready);   // another sender
    joiner.Add(1, Part(u"d2", 2, 2, 8, "+111"), Start, ready);   // another reference
    joiner.Add(1, Part(u"e2", 2, 3, 7, "+111"), Start, ready);   // another count
    EXPECT_TRUE(ready.empty());
    EXPECT_EQ(joiner.Incomplete(), 5u);
    joiner.Add(1, Part(u"a2", 2, 2, 7, "+111"), Start, ready);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].Text, "a1a2");
}

TEST(PartJoiner, HandsAnIncompleteMessageOverAfterTheWaitNamingTheMissingParts)
{
    PartJoiner joiner(30s, 8);
    std::vector<JoinedMessage> ready;
    // Part 3 comes first, yet the text follows the part numbers and the time is that of part 1.
    // The second part moves the deadline from 30 s to 40 s, and the message is due at that very
    // moment, not just after it. The missing part leaves no mark in the text, only its number in
    // Missing.
    joiner.Add(3, Part(Texts[2], 3), Start, ready);
    joiner.Add(3, Part(Texts[0], 1), Start + 10s, ready);
    Clock::time_point deadline;
    ASSERT_TRUE(joiner.NextDeadline(deadline));
    EXPECT_EQ(deadline, Start + 40s);  // the wait counts from the newest part
    joiner.Expire(Start + 39s, ready);
    EXPECT_TRUE(ready.empty());
    joiner.Expire(Start + 40s, ready);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].Text, "Teil eins, Teil drei.");
    EXPECT_EQ(ready[0].Missing, (std::vector<uint8_t>{2}));
    EXPECT_EQ(ready[0].SentAt, "2026-12-24T18:30:01+01:00");
    EXPECT_FALSE(joiner.NextDeadline(deadline));
}

TEST(PartJoiner, BeyondItsBoundHandsTheLongestWaitingOverAtOnce)
{
    // With room for two, the third message pushes one out. The repeat at 2 s does not renew "old",
    // which has waited since 0 s and goes before "mid" from 1 s.
    PartJoiner joiner(30s, 2);
    std::vector<JoinedMessage> ready;
    joiner.Add(1, Part(u"old", 1, 2, 1), Start, ready);
    joiner.Add(1, Part(u"mid", 1, 2, 2), Start + 1s, ready);
    joiner.Add(1, Part(u"old again", 1, 2, 1), Start + 2s, ready);  // a repeat: the age stays
    EXPECT_TRUE(ready.empty());
    joiner.Add(1, Part(u"new", 1, 2, 3), Start + 3s, ready);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].Text, "old");
    EXPECT_EQ(ready[0].Missing, (std::vector<uint8_t>{2}));
    EXPECT_EQ(joiner.Incomplete(), 2u);
    // Flush appends to the list, so "old" stays at index 0 and the others follow by age.
    joiner.Flush(ready);
    ASSERT_EQ(ready.size(), 3u);
    EXPECT_EQ(ready[1].Text, "mid");
    EXPECT_EQ(ready[2].Text, "new");
    EXPECT_EQ(joiner.Incomplete(), 0u);
}

TEST(PartJoiner, JoinsASurrogatePairThatTheSenderSplitBetweenParts)
{
    PartJoiner joiner(30s, 8);
    std::vector<JoinedMessage> ready;
    // The low half DE00 arrives first and the high half D83D ends the other part. They form
    // U+1F600, in UTF-8 F0 9F 98 80, only if the units are joined before the conversion; converted
    // part by part, each half would be a lone surrogate.
    joiner.Add(1, Part(u"\xDE00x", 2, 2), Start, ready);
    joiner.Add(1, Part(u"Hi \xD83D", 1, 2), Start, ready);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].Text, "Hi \xF0\x9F\x98\x80x");
}

}  // namespace
