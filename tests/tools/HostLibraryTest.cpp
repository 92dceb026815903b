/*
 * Checks how MorvikLibrary loads a shared library at run time and fills one function pointer for
 * each function it finds. Load takes a path, the names the caller cannot do without, and the
 * caller's words for a library that lacks one of them. MORVIK_LIBRARY has all the functions, while
 * OLD_LIBRARY lacks several, among them SendSms and GetSmsReceived. After a success, absent
 * functions that were not required stay null; after a refusal the tests expect an error text and a
 * null OpenSms.
 */
#include <gtest/gtest.h>

#include <string>

#include "MorvikLibrary.h"

namespace {

const char* const Sending = "one without per-message outcomes";
const char* const Receiving = "one that does not receive";

struct Refusal {
    const char* Name;
    // This only refers to an array, which lives as long as the refusals table it is written in. A
    // Refusal copied out of that table must not outlive it.
    std::initializer_list<const char*> Required;
    const char* Lacking;
    const char* Error;
};

// The library of this build has every function a host takes.
TEST(MorvikLibrary, TakesEveryFunctionOfTheLibrary)
{
    MorvikLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(MORVIK_LIBRARY, {"OpenSms", "SendSms", "GetSmsReceived"}, Sending, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_NE(library.File().find("libmorvik.so.1"), std::string::npos) << library.File();
    // The pointers have different signatures, so they are cast to one type to go through one loop.
    // Most of these names were not in the required list: Load fills in the others as well.
    const void* functions[] = {reinterpret_cast<void*>(library.OpenSms), reinterpret_cast<void*>(library.SendSms),
        reinterpret_cast<void*>(library.GetSmsError), reinterpret_cast<void*>(library.SetSmsNationalMode),
        reinterpret_cast<void*>(library.FreeSmsRes), reinterpret_cast<void*>(library.GetSmsOutcome),
        reinterpret_cast<void*>(library.GetSmsPending), reinterpret_cast<void*>(library.GetSmsLostOutcomes),
        reinterpret_cast<void*>(library.GetSmsReceived), reinterpret_cast<void*>(library.GetSmsReport),
        reinterpret_cast<void*>(library.GetSmsPortState)};
    for (const void* function : functions) EXPECT_NE(function, nullptr);
}

// A library without a function the caller requires is refused, naming the first one absent in
// the caller's order with the caller's words for such a library.
TEST(MorvikLibrary, RefusesALibraryWithoutARequiredFunction)
{
    // The last row asks for two absent functions, and the error must name GetSmsReport because the
    // caller put it first.
    const Refusal refusals[] = {
        {"sending", {"OpenSms", "SendSms", "GetSmsError", "GetSmsOutcome"}, Sending,
         "it has no function SendSms (not the Morvik library, or one without per-message outcomes)"},
        {"receiving", {"OpenSms", "GetSmsError", "FreeSmsRes", "GetSmsReceived", "GetSmsReport"}, Receiving,
         "it has no function GetSmsReceived (not the Morvik library, or one that does not receive)"},
        {"order", {"GetSmsReport", "SendSms"}, Sending,
         "it has no function GetSmsReport (not the Morvik library, or one without per-message outcomes)"},
    };
    for (const Refusal& refusal : refusals) {
        MorvikLibrary library;
        std::string error;
        EXPECT_FALSE(library.Load(OLD_LIBRARY, refusal.Required, refusal.Lacking, error)) << refusal.Name;
        EXPECT_EQ(error, refusal.Error) << refusal.Name;
        // OLD_LIBRARY does have OpenSms, as the next test shows, so a null pointer here means that
        // a refusal leaves nothing usable behind.
        EXPECT_EQ(library.OpenSms, nullptr) << refusal.Name;
        EXPECT_EQ(library.File(), "") << refusal.Name;
    }
}

// What the caller does not require is null when the library lacks it, and the rest works.
TEST(MorvikLibrary, LeavesAbsentFunctionsNull)
{
    MorvikLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(OLD_LIBRARY, {"OpenSms", "GetSmsError", "FreeSmsRes"}, Sending, error)) << error;
    ASSERT_NE(library.OpenSms, nullptr);
    // Calling through the pointers shows that they lead to working functions and are not merely
    // set.
    EXPECT_EQ(library.OpenSms(7), 1);
    EXPECT_EQ(library.FreeSmsRes(), 1);
    EXPECT_EQ(library.SendSms, nullptr);
    EXPECT_EQ(library.GetSmsOutcome, nullptr);
    EXPECT_EQ(library.GetSmsReceived, nullptr);
    EXPECT_EQ(library.GetSmsReport, nullptr);
    EXPECT_EQ(library.GetSmsPortState, nullptr);
}

TEST(MorvikLibrary, RefusesAFileThatDoesNotLoad)
{
    MorvikLibrary library;
    std::string error;
    EXPECT_FALSE(library.Load("/nowhere/libmorvik.so.1", {"OpenSms"}, Sending, error));
    EXPECT_NE(error.find("/nowhere/libmorvik.so.1"), std::string::npos) << error;
    EXPECT_EQ(library.OpenSms, nullptr);
}

}  // namespace
