// While another thread holds the loader lock (as FreeLibrary does while the library's
// shutdown waits for its threads), the calls that the library's threads make on their way
// out must not wait for that lock. Before: the module's bounds came from GetModuleHandleEx
// and the PEB from GetModuleHandle, both of which take it, and FreeLibrary during a port's
// close deadlocked.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/LoaderLock_win.h"
#include "support/ModuleCode.h"

namespace {

DWORD WINAPI Park(void* event)
{
    WaitForSingleObject(static_cast<HANDLE>(event), 30000);
    return 0;
}

TEST(LoaderLock, ALibrarysThreadDoesNotWaitForTheLoaderLockThatAnotherThreadHolds)
{
    const std::string tag = std::to_string(GetCurrentProcessId());
    const std::string holdingName = "MorvikTestHolding" + tag;
    const std::string releaseName = "MorvikTestRelease" + tag;
    HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, holdingName.c_str());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
    ASSERT_NE(nullptr, holding);
    ASSERT_NE(nullptr, release);
    SetEnvironmentVariableA("MORVIK_TEST_HOLDING", holdingName.c_str());
    SetEnvironmentVariableA("MORVIK_TEST_RELEASE", releaseName.c_str());
    // A thread that waits outside this module's code, begun before the lock is taken.
    HANDLE parkedUntil = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE parked = CreateThread(nullptr, 0, &Park, parkedUntil, 0, nullptr);
    ASSERT_NE(nullptr, parked);
    Sleep(100);

    HMODULE holder = nullptr;
    std::thread loader([&] { holder = LoadLibraryA(MORVIK_LOADER_LOCK_HOLDER); });
    // Checked after the loader thread is joined: a test that returned with it running would
    // end the program.
    const bool held = WaitForSingleObject(holding, 20000) == WAIT_OBJECT_0;
    ULONGLONG ms = 0;
    if (held) {
        const ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(LoaderLock::HeldByCallingThread());
        EXPECT_TRUE(AwaitThreadOutsideModule(parked, 5000));
        ms = GetTickCount64() - start;
    }
    SetEvent(release);
    loader.join();
    EXPECT_TRUE(held) << "the holder's attach did not run";
    EXPECT_LT(ms, 5000u) << "the wait took the loader lock";

    EXPECT_NE(nullptr, holder);
    if (holder != nullptr) FreeLibrary(holder);
    SetEvent(parkedUntil);
    WaitForSingleObject(parked, 10000);
    CloseHandle(parked);
    CloseHandle(parkedUntil);
    CloseHandle(holding);
    CloseHandle(release);
}

}  // namespace
