/*
 * Checks on Windows that the value returned by a ThreadEx body becomes the thread's exit code. The
 * body publishes its own handle, the test waits for it to finish, then reads the code through that
 * handle before calling Stop.
 */
#include "support/ThreadEx.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "TestFiles.h"

namespace {

class Returns : public ThreadEx {
public:
    explicit Returns(int32_t result) : Result(result) {}
    // Stops the thread while Result and Handle still exist, since the body uses both.
    ~Returns() override { Stop(); }
    int32_t ThreadFun(void*) override
    {
        Handle = ThreadHandleValue();
        return Result;
    }

    int32_t Result;
    std::atomic<uintptr_t> Handle{0};
};

TEST(ThreadExWindows, BodysResultIsTheThreadsExitCode)
{
    for (int32_t result : {0, 42, -3}) {
        SCOPED_TRACE(result);
        Returns worker(result);
        ASSERT_TRUE(worker.Start("Code", nullptr));
        ASSERT_TRUE(WaitFor([&] { return worker.Handle.load() != 0 && !worker.IsRunning(); }, 10000));
        // The wrapper keeps its reference to the thread until Stop.
        HANDLE thread = reinterpret_cast<HANDLE>(worker.Handle.load());
        ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(thread, &code));
        // The code is unsigned: -3 arrives as 4294967293 and the cast brings it back.
        EXPECT_EQ(static_cast<int32_t>(code), result);
        worker.Stop();
    }
}

}  // namespace
