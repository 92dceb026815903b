#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MorvikHost.h"
#include "SimClient.h"

// Base of the scenarios that run against the modem simulator: every modem back to normal
// and the record emptied before each scenario.
class SimFixture : public ::testing::Test {
protected:
    static constexpr const char* ServiceCentre = "+4915551234567";

    void SetUp() override;

    // The simulator's record since its last "clear", read from its record file: polling
    // that costs the simulator nothing, so it never falls behind reading a modem line.
    std::vector<SimRecord> Records();
    // The command lines that the modem on COM com received, in order.
    std::vector<std::string> Commands(int com);
    // The messages (decoded PDUs) that the modem on COM com received, in order.
    std::vector<SimRecord> Messages(int com);
    bool WaitForMessages(int com, size_t count, int timeoutMs);

    SimClient Sim;
};

// Empty when expected occurs in lines as an ordered subsequence; else the first missing
// line and where the search stood.
std::string MissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected);

// n bytes of printable ASCII; the seed varies the text.
std::string AsciiText(size_t n, char seed = 'a');
