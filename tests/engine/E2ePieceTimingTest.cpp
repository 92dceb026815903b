// Measures (does not judge) how long one 70-byte piece takes against a modem that answers at
// once: from SendSms to the simulator's record of the PDU and to the "Success" line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class E2ePieceTiming : public SimFixture {};

TEST_F(E2ePieceTiming, SeventyBytePiece)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    ASSERT_EQ(1, host->OpenSms(0));
    // Emptied once before the loop, because the wait below compares the whole number of records
    // with the piece's index.
    Sim.Clear();

    constexpr int Pieces = 5;
    std::vector<long long> recorded, succeeded;
    for (int i = 0; i < Pieces; ++i) {
        // The second argument differs per piece, so each Success line is unique. With equal texts,
        // the second piece would find the first one's line already in the log and stop its clock
        // at once.
        const std::string text = AsciiText(70, static_cast<char>('A' + i));
        const std::string success = "Send Msg +123456789 [" + text + "] Success";
        const auto start = Clock::now();
        ASSERT_EQ(1, host->SendSms(0, 0, "+123456789", text.c_str()));
        long long recordMs = -1, successMs = -1;
        while (successMs < 0 || recordMs < 0) {
            // Read before both checks, so one round stamps both events with the same time. An
            // event just after a check is seen in the next round, so figures are only as fine as
            // the 5 ms sleep.
            const long long now =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            ASSERT_LT(now, 60000);
            // Records add up over the loop: piece i = 2 has arrived once there are more than 2,
            // that is 3.
            if (recordMs < 0 && Messages(1).size() > static_cast<size_t>(i)) recordMs = now;
            if (successMs < 0 && host.Count(success) == 1) successMs = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        recorded.push_back(recordMs);
        succeeded.push_back(successMs);
    }
    // Takes its own copy to sort. With 5 values the median is index 2; the mean drops its
    // fraction.
    auto report = [](const char* what, std::vector<long long> values) {
        std::sort(values.begin(), values.end());
        long long sum = 0;
        for (long long v : values) sum += v;
        std::printf("70-byte piece, SendSms to %s: min %lld ms, median %lld ms, max %lld ms, mean %lld ms\n", what,
                    values.front(), values[values.size() / 2], values.back(), sum / static_cast<long long>(values.size()));
    };
    report("the simulator's record", recorded);
    report("the Success line", succeeded);
}

}  // namespace
