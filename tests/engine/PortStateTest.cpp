// The network state read from answer texts as modems give them (lines joined by " | ", as
// the engine's waits collect them), beyond the simulator's own forms.
#include <gtest/gtest.h>

#include <string>

#include "engine/PortState.h"

namespace {

TEST(PortState, ReadsTheRegistrationInEachFormModemsUse)
{
    struct Case {
        const char* Answer;
        bool Found;
        int32_t Registered;
    };
    const Case cases[] = {
        {"+CREG: 0,1 | OK | ", true, 1},
        {"+CREG: 2,5,\"1A2B\",\"0C3D\" | OK | ", true, 5},  // with location (AT+CREG=2)
        {"+CREG: 3 | OK | ", true, 3},                       // some modems give <stat> alone
        {"+CREG: 1,\"1A2B\",\"0C3D\" | OK | ", true, 1},     // <stat> with location, no <n>
        {"AT+CREG? | +CREG: 0,2 | OK | ", true, 2},          // with echo on
        {"+CREG: 1 | +CREG: 0,5 | OK | ", true, 5},          // an unsolicited one first
        {"+CREG:0,1 | OK | ", true, 1},
        {"ERROR | ", false, 0},
        {"+CREGX | OK | ", false, 0},
        {"X+CREG: 0,1 | OK | ", false, 0},
        {"+CREG: | OK | ", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer);
        PortState state;
        EXPECT_EQ(c.Found, state.ReadRegistration(c.Answer));
        EXPECT_EQ(c.Registered, state.Registered);
    }
}

TEST(PortState, ReadsTheSignalAsRssiWithAnythingAbove31Unknown)
{
    struct Case {
        const char* Answer;
        bool Found;
        int32_t Signal;
    };
    const Case cases[] = {
        {"+CSQ: 20,99 | OK | ", true, 20}, {"+CSQ: 0,0 | OK | ", true, 0},   {"+CSQ: 31,7 | OK | ", true, 31},
        {"+CSQ: 99,99 | OK | ", true, 99}, {"+CSQ: 45,99 | OK | ", true, 99}, {"+CSQ: ,99 | OK | ", false, 99},
        {"OK | ", false, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer);
        PortState state;
        EXPECT_EQ(c.Found, state.ReadSignal(c.Answer));
        EXPECT_EQ(c.Signal, state.Signal);
    }
}

TEST(PortState, ReadsTheOperatorsNameOrNone)
{
    struct Case {
        const char* Answer;
        bool Found;
        const char* Network;
    };
    const Case cases[] = {
        {"+COPS: 0,0,\"Morvik Mobile\" | OK | ", true, "Morvik Mobile"},
        {"+COPS: 0,2,\"26201\",7 | OK | ", true, "26201"},  // numeric, with access technology
        {"+COPS: 0 | OK | ", true, ""},                     // no operator
        {"+COPS: 0,0,\"\" | OK | ", true, ""},
        {"+COPS: 0 | \"Elsewhere\" | OK | ", true, ""},     // a quote on a later line is not the name
        {"ERROR | ", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer);
        PortState state;
        state.Network = "before";
        EXPECT_EQ(c.Found, state.ReadNetwork(c.Answer));
        EXPECT_EQ(c.Network, state.Network);
    }
}

}  // namespace
