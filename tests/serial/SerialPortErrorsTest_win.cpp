// How the Windows driver meets line errors, against the modem simulator under Wine: a port
// that another program left with abort-on-error set is opened without it, a failure that
// a line error gives is reported and the port goes on, and only the codes of a device that
// has gone (those Wine gives when the simulator hangs up) end the port, and a comm-event
// wait that ends only after the close finds its record and event still there. The system
// calls are reached through the program's import table, where the test puts its own in
// between.

#include "serial/ModemPort.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "FreedMemory_win.h"
#include "ImportHook_win.h"
#include "SerialTestSupport.h"
#include "SimClient.h"
#include "support/Platform.h"

namespace {

const int32_t Port1 = 0;  // COM1, the simulated modem

template <typename F>
F Kernel32(const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// GetCommState as a Windows driver answers when the port's last user set fAbortOnError and
// the other fields that the settings do not name: flow control, DSR sensitivity, NUL
// stripping, the error character.
BOOL WINAPI StateWithAbortOnError(HANDLE port, LPDCB dcb)
{
    const BOOL done = Kernel32<BOOL(WINAPI*)(HANDLE, LPDCB)>("GetCommState")(port, dcb);
    if (done) {
        dcb->fAbortOnError = TRUE;
        dcb->fOutxCtsFlow = TRUE;
        dcb->fOutxDsrFlow = TRUE;
        dcb->fDsrSensitivity = TRUE;
        dcb->fTXContinueOnXoff = FALSE;
        dcb->fOutX = TRUE;
        dcb->fInX = TRUE;
        dcb->fErrorChar = TRUE;
        dcb->fNull = TRUE;
    }
    return done;
}

std::atomic<int> StatesSet{0};
DCB LastStateSet = {};

BOOL WINAPI RecordedSetCommState(HANDLE port, LPDCB dcb)
{
    LastStateSet = *dcb;
    StatesSet.fetch_add(1);
    return Kernel32<BOOL(WINAPI*)(HANDLE, LPDCB)>("SetCommState")(port, dcb);
}

// The next read of one byte fails with this code, as the driver would fail it.
std::atomic<DWORD> NextReadFails{0};

BOOL WINAPI FailingReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (size == 1 && overlapped != nullptr) {
        const DWORD code = NextReadFails.exchange(0);
        if (code != 0) {
            SetLastError(code);
            return FALSE;
        }
    }
    return Kernel32<BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)>("ReadFile")(file, buffer, size, read,
                                                                                             overlapped);
}

// A comm-event wait that nothing ends before the test does: neither a new event mask nor a
// cancel nor the close. So is Wine's wait begun while FreeLibrary holds the loader lock: the
// thread behind it starts only once the unload is over.
struct HeldWait {
    std::atomic<DWORD*> Events{nullptr};
    std::atomic<OVERLAPPED*> Record{nullptr};
    std::atomic<HANDLE> Event{nullptr};
};
HeldWait Held;

BOOL WINAPI HoldingWaitCommEvent(HANDLE, LPDWORD events, LPOVERLAPPED overlapped)
{
    overlapped->Internal = STATUS_PENDING;
    Held.Event.store(overlapped->hEvent);
    Held.Events.store(events);
    Held.Record.store(overlapped);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

// While set, every comm-event wait fails at once with this code.
std::atomic<DWORD> WaitsFail{0};

BOOL WINAPI FailingWaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED overlapped)
{
    const DWORD code = WaitsFail.load();
    if (code != 0) {
        SetLastError(code);
        return FALSE;
    }
    return Kernel32<BOOL(WINAPI*)(HANDLE, LPDWORD, LPOVERLAPPED)>("WaitCommEvent")(port, events, overlapped);
}

class SerialPortErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SimClient::Available())
            GTEST_SKIP() << "not run under with-modemsim.sh";
        ASSERT_TRUE(SerialTest::UseSettings(""));
    }

    static bool WaitForLine(ModemPort& modem, const std::string& expected, int timeoutMs)
    {
        const uint64_t end = Platform::MonotonicMs() + static_cast<uint64_t>(timeoutMs);
        while (Platform::MonotonicMs() < end) {
            const std::string line = modem.TakeLine();
            if (line == expected)
                return true;
            if (line.empty())
                Platform::SleepMs(20);
        }
        return false;
    }
};

TEST_F(SerialPortErrors, AbortOnErrorAndTheLastUsersFlowFieldsAreClearedWhateverThePortHad)
{
    ImportHook get("kernel32.dll", "GetCommState", reinterpret_cast<void*>(&StateWithAbortOnError));
    ImportHook set("kernel32.dll", "SetCommState", reinterpret_cast<void*>(&RecordedSetCommState));
    ASSERT_NE(get.Original(), nullptr);
    ASSERT_NE(set.Original(), nullptr);
    // Settings that are taken, and settings that are refused (the former line is set again).
    for (int32_t dataBits : {8, 9}) {
        SCOPED_TRACE(dataBits);
        StatesSet.store(0);
        ModemPort modem;
        ASSERT_TRUE(modem.Open(Port1, 9600, 'N', dataBits, 1));
        ASSERT_GT(StatesSet.load(), 0);
        EXPECT_EQ(LastStateSet.fAbortOnError, 0u);
        EXPECT_EQ(LastStateSet.fBinary, 1u);
        EXPECT_EQ(LastStateSet.fOutxCtsFlow, 0u);
        EXPECT_EQ(LastStateSet.fOutxDsrFlow, 0u);
        EXPECT_EQ(LastStateSet.fDsrSensitivity, 0u);
        EXPECT_EQ(LastStateSet.fTXContinueOnXoff, 1u);
        EXPECT_EQ(LastStateSet.fOutX, 0u);
        EXPECT_EQ(LastStateSet.fInX, 0u);
        EXPECT_EQ(LastStateSet.fErrorChar, 0u);
        EXPECT_EQ(LastStateSet.fNull, 0u);
        EXPECT_EQ(LastStateSet.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
        EXPECT_EQ(LastStateSet.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
        EXPECT_TRUE(modem.WriteCommand("AT", 0));
        EXPECT_TRUE(WaitForLine(modem, "OK", 10000));
        EXPECT_TRUE(modem.Close());
    }
}

TEST_F(SerialPortErrors, OnlyTheCodesOfAGoneDeviceEndThePort)
{
    ImportHook read("kernel32.dll", "ReadFile", reinterpret_cast<void*>(&FailingReadFile));
    ASSERT_NE(read.Original(), nullptr);
    struct Row {
        DWORD Code;
        bool Gone;
    };
    // ERROR_OPERATION_ABORTED is what a read gets after a line error (framing, overrun,
    // parity) under abort-on-error; ERROR_NOT_READY and ERROR_BROKEN_PIPE are what Wine
    // gives once the device has hung up.
    for (const Row& row : {Row{ERROR_OPERATION_ABORTED, false}, Row{ERROR_NOT_READY, true},
                           Row{ERROR_BROKEN_PIPE, true}}) {
        SCOPED_TRACE(row.Code);
        ModemPort modem;
        ASSERT_TRUE(modem.Open(Port1, 9600, 'N', 8, 1));
        SerialTest::TraceWatch trace;
        NextReadFails.store(row.Code);
        EXPECT_TRUE(modem.WriteCommand("AT", 0));
        ASSERT_TRUE(trace.WaitFor("WARNING:  ReadFile() Failed", 10000)) << trace.Text();
        if (row.Gone) {
            const uint64_t end = Platform::MonotonicMs() + 5000;
            while (!modem.DeviceGone() && Platform::MonotonicMs() < end)
                Platform::SleepMs(10);
            EXPECT_TRUE(modem.DeviceGone());
            EXPECT_FALSE(modem.WriteCommand("AT", 0));
        } else {
            EXPECT_TRUE(WaitForLine(modem, "OK", 10000));
            EXPECT_FALSE(modem.DeviceGone());
            EXPECT_TRUE(modem.WriteCommand("AT", 0));
            EXPECT_TRUE(WaitForLine(modem, "OK", 10000));
        }
        EXPECT_EQ(trace.Count("WARNING"), 1) << trace.Text();
        EXPECT_TRUE(modem.Close());
    }
}

// A comm-event wait that fails at once leaves no wait outstanding: the input must still be
// read (not only once the next write wakes the thread), the failure reported once, and the
// removal codes of USB serial drivers end the port.
TEST_F(SerialPortErrors, FailingCommEventWaitsKeepTheInputReadUnlessTheDeviceIsGone)
{
    ImportHook wait("kernel32.dll", "WaitCommEvent", reinterpret_cast<void*>(&FailingWaitCommEvent));
    ASSERT_NE(wait.Original(), nullptr);
    SimClient sim;
    struct Row {
        DWORD Code;
        bool Gone;
    };
    for (const Row& row : {Row{ERROR_INVALID_PARAMETER, false}, Row{ERROR_OPERATION_ABORTED, false},
                           Row{ERROR_FILE_NOT_FOUND, false}, Row{ERROR_DEV_NOT_EXIST, true},
                           Row{ERROR_IO_DEVICE, true}, Row{ERROR_INVALID_FUNCTION, true}}) {
        SCOPED_TRACE(row.Code);
        ModemPort modem;
        ASSERT_TRUE(modem.Open(Port1, 9600, 'N', 8, 1));
        EXPECT_TRUE(modem.WriteCommand("AT", 0));
        ASSERT_TRUE(WaitForLine(modem, "OK", 10000));
        SerialTest::TraceWatch trace;
        WaitsFail.store(row.Code);
        // Ends the wait outstanding now, if an event of the AT (its output drained) has not
        // ended it already; every later one fails. A gone device may so end before the RING
        // is read: only a port that stays must read it.
        ASSERT_TRUE(sim.Command("say 1 RING"));
        if (!row.Gone) {
            EXPECT_TRUE(WaitForLine(modem, "RING", 10000));
        }
        if (row.Gone) {
            // The RING's event comes through Wine's poll of the pty: slow on a loaded machine.
            const uint64_t end = Platform::MonotonicMs() + 20000;
            while (!modem.DeviceGone() && Platform::MonotonicMs() < end)
                Platform::SleepMs(10);
            EXPECT_TRUE(modem.DeviceGone());
            EXPECT_FALSE(modem.WriteCommand("AT", 0));
        } else {
            // Nothing is written meanwhile: only the driver's own reading can bring these.
            for (const char* line : {"+CMTI: \"SM\",1", "+CMTI: \"SM\",2"}) {
                ASSERT_TRUE(sim.Command(std::string("say 1 ") + line));
                EXPECT_TRUE(WaitForLine(modem, line, 5000)) << trace.Text();
            }
            EXPECT_FALSE(modem.DeviceGone());
        }
        EXPECT_EQ(trace.Count("WaitCommEvent() Failed"), 1) << trace.Text();
        WaitsFail.store(0);
        if (!row.Gone) {
            EXPECT_TRUE(modem.WriteCommand("AT", 0));
            EXPECT_TRUE(WaitForLine(modem, "OK", 10000));
        }
        EXPECT_TRUE(modem.Close());
    }
}

TEST_F(SerialPortErrors, ACommEventWaitThatEndsAfterTheCloseWritesNoFreedMemory)
{
    {
        ImportHook wait("kernel32.dll", "WaitCommEvent", reinterpret_cast<void*>(&HoldingWaitCommEvent));
        ASSERT_NE(wait.Original(), nullptr);
        FreedMemory::StartKeeping();
        {
            ModemPort modem;
            ASSERT_TRUE(modem.Open(Port1, 9600, 'N', 8, 1));
            const uint64_t end = Platform::MonotonicMs() + 10000;
            while (Held.Record.load() == nullptr && Platform::MonotonicMs() < end)
                Platform::SleepMs(10);
            ASSERT_NE(Held.Record.load(), nullptr);
            // Gives up on the wait after its bounds (2 s) and frees the driver.
            EXPECT_TRUE(modem.Close());
        }
        // The wait ends now and writes what Wine's writes: the events, the status, the event.
        EXPECT_FALSE(FreedMemory::Holds(Held.Events.load())) << "the wait's event mask was freed under it";
        EXPECT_FALSE(FreedMemory::Holds(Held.Record.load())) << "the wait's record was freed under it";
        *Held.Events.load() = 0;
        Held.Record.load()->Internal = 0xC0000120;  // STATUS_CANCELLED
        Held.Record.load()->InternalHigh = 0;
        EXPECT_NE(SetEvent(Held.Event.load()), FALSE) << "the wait's event was closed under it";
        FreedMemory::StopKeeping();
    }
    // The port was closed all the same, and opens and answers again.
    ModemPort modem;
    ASSERT_TRUE(modem.Open(Port1, 9600, 'N', 8, 1));
    EXPECT_TRUE(modem.WriteCommand("AT", 0));
    EXPECT_TRUE(WaitForLine(modem, "OK", 10000));
    EXPECT_TRUE(modem.Close());
}

}  // namespace
