#include "serial/SerialPort.h"

#include <windows.h>

#include <memory>
#include <new>

#include "support/NativeThread.h"
#include "support/SystemText_win.h"
#include "support/TraceLog.h"

namespace {

// What an outstanding comm-event wait writes when it ends: its record, whose event it sets
// last, and the events that occurred.
struct CommWait {
    OVERLAPPED Overlapped = {};
    DWORD Events = 0;
};

}  // namespace

struct SerialPort::OsState {
    HANDLE ShutdownEvent = nullptr;
    HANDLE ComHandle = INVALID_HANDLE_VALUE;
    HANDLE WriteEvent = nullptr;
    HANDLE WaitSet[3] = {};
    // Reads and writes; its event is reset by every read and write.
    OVERLAPPED Overlapped = {};
    // The comm-event wait has a record of its own, whose event is CommEvent: the wait may
    // still be outstanding while a read or a write runs, and a record serves one operation
    // at a time. A wait still outstanding at the close is cancelled and awaited first; one
    // that does not end keeps the record (see CloseDevice), and InitPort makes a new one.
    std::unique_ptr<CommWait> Comm{new CommWait};
    bool CommWaitPending = false;
    COMMTIMEOUTS Timeouts = {};
    DCB Dcb = {};
    std::unique_ptr<NativeThread> Thread;

    static int32_t ThreadProc(void* param);
};

namespace {

void ReplaceEvent(HANDLE& event)
{
    if (event != nullptr)
        CloseHandle(event);
    event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

void ReleaseEvent(HANDLE& event)
{
    if (event != nullptr)
        CloseHandle(event);
    event = nullptr;
}

// Every field of the line that the settings do not give: the port keeps what its last user
// set, and BuildCommDCB changes only the fields its text names. Binary, DTR and RTS on, no
// flow control, no DSR sensitivity (which drops input while DSR is low), no NUL stripping and
// no error character; and no abort-on-error, under which one framing, overrun or parity error
// ends every read and write with ERROR_OPERATION_ABORTED until the error is cleared. The
// XON/XOFF characters and limits stay: unused without XON/XOFF, and some drivers refuse
// values other than their own.
void SetOwnFields(DCB& dcb)
{
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
}

}  // namespace

SerialPort::SerialPort() : Os(new OsState) {}

SerialPort::~SerialPort()
{
    Stop();
    if (Os->Comm)
        ReleaseEvent(Os->Comm->Overlapped.hEvent);
    ReleaseEvent(Os->Overlapped.hEvent);
    ReleaseEvent(Os->WriteEvent);
    ReleaseEvent(Os->ShutdownEvent);
}

int32_t SerialPort::InitPort(ByteReceiver* owner, int32_t comNumber, int32_t baud, char parity,
                             int32_t dataBits, int32_t stopBits, uint32_t eventMask)
{
    EndEventThread();
    // Replacing CommEvent while a wait of the former port is outstanding would leave that
    // wait without its event: the former port is closed (its wait cancelled) first.
    {
        LockHolder hold(PortLock);
        CloseDevice();
    }
    if (!Os->Comm)
        Os->Comm.reset(new (std::nothrow) CommWait);
    if (!Os->Comm)
        return 0;
    ReplaceEvent(Os->Comm->Overlapped.hEvent);
    ReplaceEvent(Os->Overlapped.hEvent);
    ReplaceEvent(Os->WriteEvent);
    ReplaceEvent(Os->ShutdownEvent);
    Os->WaitSet[0] = Os->ShutdownEvent;
    Os->WaitSet[1] = Os->Comm->Overlapped.hEvent;
    Os->WaitSet[2] = Os->WriteEvent;
    Owner = owner;
    ComNumber = comNumber;

    LockHolder hold(PortLock);
    // Without its events the event thread could never be ended.
    if (Os->ShutdownEvent == nullptr || Os->WriteEvent == nullptr ||
        Os->Comm->Overlapped.hEvent == nullptr || Os->Overlapped.hEvent == nullptr)
        return 0;

    const std::string path = Format("\\\\.\\COM%d", comNumber);
    const std::string settings =
        Format("baud=%d parity=%c data=%d stop=%d", baud, parity, dataBits, stopBits);
    if (path.empty())
        return 0;
    const HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        ReportOpenFailure(path, "did not open", GetLastError());
        return 0;
    }
    Os->ComHandle = port;
    EventMask = eventMask;
    Gone.store(false);
    WriteLength.store(0);
    PortOpen.store(true);

    SetCommMask(port, AllEvents);
    SetupComm(port, QueueSize, QueueSize);
    Os->Timeouts.ReadIntervalTimeout = TimeoutMs;
    Os->Timeouts.ReadTotalTimeoutMultiplier = TimeoutMs;
    Os->Timeouts.ReadTotalTimeoutConstant = TimeoutMs;
    Os->Timeouts.WriteTotalTimeoutMultiplier = TimeoutMs;
    Os->Timeouts.WriteTotalTimeoutConstant = TimeoutMs;
    Os->Dcb.DCBlength = sizeof(DCB);
    if (!SetCommTimeouts(port, &Os->Timeouts)) {
        WriteReport("SetCommTimeouts()", GetLastError());
    } else if (!SetCommMask(port, eventMask)) {
        WriteReport("SetCommMask()", GetLastError());
    } else if (!GetCommState(port, &Os->Dcb)) {
        WriteReport("GetCommState()", GetLastError());
    } else {
        SetOwnFields(Os->Dcb);
        const DCB former = Os->Dcb;
        bool applied = false;
        if (!BuildCommDCBA(settings.c_str(), &Os->Dcb)) {
            WriteReport("BuildCommDCB()", GetLastError());
        } else {
            SetOwnFields(Os->Dcb);
            applied = SetCommState(port, &Os->Dcb) != FALSE;
            if (!applied)
                WriteReport("SetCommState()", GetLastError());
        }
        // Refused settings leave the former line, set again without abort-on-error.
        if (!applied) {
            Os->Dcb = former;
            if (!SetCommState(port, &Os->Dcb))
                WriteReport("SetCommState()", GetLastError());
        }
    }
    PurgeComm(port, PurgeAll);
    return 1;
}

bool SerialPort::Start()
{
    // One event thread per driver, and none that no end request could reach nor without a
    // record for its comm-event waits.
    if (Os->Thread != nullptr || Os->ShutdownEvent == nullptr || !Os->Comm)
        return false;
    std::unique_ptr<NativeThread> thread(new (std::nothrow) NativeThread);
    if (!thread || !thread->Create(&OsState::ThreadProc, this))
        return false;
    if (!thread->Release()) {
        thread->Terminate();
        return false;
    }
    // Back only once the thread runs this module's code (see ThreadEx::Start): one that has
    // not begun when an unload takes the loader lock cannot begin before the library is gone.
    (void)thread->WaitBegun(BeginWaitMs);
    Os->Thread = std::move(thread);
    return true;
}

void SerialPort::Stop()
{
    EndHandOff();
    EndEventThread();
    // The port first: its outstanding comm-event wait is awaited through CommEvent.
    CloseDevice();
    for (HANDLE event : {Os->Comm ? Os->Comm->Overlapped.hEvent : nullptr, Os->WriteEvent, Os->ShutdownEvent}) {
        if (event != nullptr)
            ResetEvent(event);
    }
}

// Waits for the thread's body to end and for the thread to leave this module's code, never
// for the end of the thread itself: while the library is being freed, the loader lock keeps
// a thread from ending. A thread that has been ended from outside (at process exit) counts
// as ended. Every wait of the body ends on the end request or on its own time-out, so the
// body ends within about a second; only a thread that never began (its start came just as
// an unload took the loader lock) reaches the bound, and it is ended from outside then.
void SerialPort::EndEventThread()
{
    if (!Os->Thread)
        return;
    SetEvent(Os->ShutdownEvent);
    if (Os->Thread->WaitLeft(EndWaitMs + LeaveWaitMs) != 0) {
        TraceLog::Instance().Print("SerialPort COM%d: the event thread did not end within %u ms: ended from outside",
                                   static_cast<int>(ComNumber), static_cast<unsigned>(EndWaitMs + LeaveWaitMs));
        Os->Thread->Terminate();
    }
    Os->Thread.reset();
}

void SerialPort::CloseDevice()
{
    if (Os->ComHandle == INVALID_HANDLE_VALUE)
        return;
    PortOpen.store(false);
    if (Os->CommWaitPending) {
        // A comm-event wait that is still outstanding writes its record and event mask when
        // it ends, and closing the port does not end it everywhere (Wine's goes on polling
        // the device). A new event mask ends it at once; it is awaited before the close. Its
        // event, which it sets last, tells that it has ended.
        const HANDLE ended = Os->Comm->Overlapped.hEvent;
        bool over = WaitForSingleObject(ended, 0) == WAIT_OBJECT_0;
        if (!over) {
            SetCommMask(Os->ComHandle, 0);
            over = WaitForSingleObject(ended, TimeoutMs) == WAIT_OBJECT_0;
        }
        if (!over) {
            CancelIoEx(Os->ComHandle, &Os->Comm->Overlapped);
            over = WaitForSingleObject(ended, TimeoutMs) == WAIT_OBJECT_0;
        }
        // A wait that has not ended still writes the record and sets the event whenever it
        // does: both are left to it for good (a few bytes and a handle). Wine runs the thread
        // behind a wait only once the loader lock is free, so a wait begun while FreeLibrary
        // unloads the library cannot end before this close, nor before the memory is freed.
        if (!over)
            static_cast<void>(Os->Comm.release());
        Os->CommWaitPending = false;
    }
    CloseHandle(Os->ComHandle);
    Os->ComHandle = INVALID_HANDLE_VALUE;
}

void SerialPort::SignalWrite()
{
    SetEvent(Os->WriteEvent);
}

void SerialPort::EventThread()
{
    const HANDLE port = Os->ComHandle;
    CommWait& comm = *Os->Comm;
    const HANDLE commEvent = comm.Overlapped.hEvent;
    if (port != INVALID_HANDLE_VALUE)
        PurgeComm(port, PurgeAll);
    // Set while comm-event waits fail at once: the failure is reported once, and the input
    // is polled at short intervals until a wait is taken again.
    bool waitFailing = false;
    for (;;) {
        bool poll = false;
        if (Gone.load()) {
            // Nothing more to read or write: wait for the end request alone.
            WaitForSingleObject(Os->ShutdownEvent, INFINITE);
            break;
        }
        if (port != INVALID_HANDLE_VALUE && !Os->CommWaitPending) {
            ResetEvent(commEvent);
            comm.Events = 0;
            if (WaitCommEvent(port, &comm.Events, &comm.Overlapped)) {
                waitFailing = false;
                COMSTAT status = {};
                DWORD errors = 0;
                bool readable;
                {
                    LockHolder hold(PortLock);
                    readable = ClearCommError(port, &errors, &status) != FALSE;
                    if (!readable)
                        MarkGone("ClearCommError()", GetLastError());
                }
                if (!readable || status.cbInQue == 0)
                    continue;
                // Served below in its turn, after an end request.
                SetEvent(commEvent);
            } else {
                const DWORD code = GetLastError();
                if (code == ERROR_IO_PENDING) {
                    Os->CommWaitPending = true;
                    waitFailing = false;
                } else {
                    if (!waitFailing)
                        ReportFailure("WaitCommEvent()", code);
                    waitFailing = true;
                    // No wait is outstanding now, so nothing would wake the thread for the
                    // input: it clears what the failure left (a line error under
                    // abort-on-error fails every call until then) and comes back soon.
                    ClearLineError();
                    poll = true;
                }
                if (Gone.load())
                    continue;
            }
        }
        const DWORD which = WaitForMultipleObjects(3, Os->WaitSet, FALSE, poll ? PauseMs : INFINITE);
        if (which == WAIT_OBJECT_0)
            break;
        if (which == WAIT_OBJECT_0 + 1) {
            if (Os->CommWaitPending) {
                // Collected so that the next pass starts a new wait. A wait that ended in
                // failure shows in the status read that follows.
                DWORD unused = 0;
                if (GetOverlappedResult(port, &comm.Overlapped, &unused, FALSE) ||
                    GetLastError() != ERROR_IO_INCOMPLETE)
                    Os->CommWaitPending = false;
            }
            // The mask that InitPort set, not the event that occurred.
            DWORD mask = 0;
            if (GetCommMask(port, &mask) && (mask & EV_RXCHAR) != 0)
                ReceiveBytes();
        } else if (which == WAIT_OBJECT_0 + 2) {
            SendPending();
        } else if (which == WAIT_TIMEOUT) {
            if ((EventMask & EV_RXCHAR) != 0)
                ReceiveBytes();
        } else {
            Sleep(PauseMs);
        }
    }
}

void SerialPort::ClearLineError()
{
    const HANDLE port = Os->ComHandle;
    COMSTAT status = {};
    DWORD errors = 0;
    LockHolder hold(PortLock);
    if (!ClearCommError(port, &errors, &status))
        MarkGone("ClearCommError()", GetLastError());
}

void SerialPort::ReceiveBytes()
{
    const HANDLE port = Os->ComHandle;
    for (;;) {
        COMSTAT status = {};
        DWORD errors = 0;
        {
            LockHolder hold(PortLock);
            if (!ClearCommError(port, &errors, &status)) {
                // The status can no longer be read (and cbInQue says nothing): the device
                // is gone.
                MarkGone("ClearCommError()", GetLastError());
                return;
            }
        }
        if (status.cbInQue == 0) {
            if (!FastPacing.load())
                Sleep(PauseMs);
            return;
        }
        unsigned char byte = 0;
        DWORD count = 0;
        bool received = false;
        bool nothing = false;
        {
            LockHolder hold(PortLock);
            if (ReadFile(port, &byte, 1, nullptr, &Os->Overlapped)) {
                GetOverlappedResult(port, &Os->Overlapped, &count, FALSE);
                received = count == 1;
                nothing = !received;
            } else {
                const DWORD code = GetLastError();
                if (code == ERROR_IO_PENDING) {
                    if (GetOverlappedResult(port, &Os->Overlapped, &count, TRUE)) {
                        received = count == 1;
                        nothing = !received;
                    } else {
                        ReportFailure("GetOverlappedResults() in ReadFile()", GetLastError());
                    }
                } else {
                    ReportFailure("ReadFile()", code);
                    Sleep(PauseMs);
                }
            }
        }
        if (received && Owner != nullptr)
            Owner->OnByte(byte, ComNumber);
        if (Gone.load())
            return;
        // A read that delivers nothing although bytes were reported (its time-out ran out)
        // ends the pass like an empty queue, so that it cannot keep the thread busy.
        if (nothing) {
            Sleep(PauseMs);
            return;
        }
    }
}

void SerialPort::SendPending()
{
    ResetEvent(Os->WriteEvent);
    const uint8_t count = WriteLength.load();
    if (count == 0)
        return;
    const HANDLE port = Os->ComHandle;
    bool waitFailed = false;
    DWORD waitCode = 0;
    {
        LockHolder hold(PortLock);
        Os->Overlapped.Offset = 0;
        Os->Overlapped.OffsetHigh = 0;
        // The input is not purged: what the modem sent and the event thread has not read
        // yet may be the answer that an earlier command still owes, or a PDU's prompt.
        if (!WriteFile(port, WriteBuffer, count, nullptr, &Os->Overlapped)) {
            const DWORD code = GetLastError();
            if (code == ERROR_IO_PENDING) {
                // The write's time-outs end it, an end request sooner: a line that takes no
                // output (a modem that dropped CTS) must not hold the close.
                DWORD written = 0;
                const HANDLE waits[2] = {Os->Overlapped.hEvent, Os->ShutdownEvent};
                if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    CancelIoEx(port, &Os->Overlapped);
                    GetOverlappedResult(port, &Os->Overlapped, &written, TRUE);
                } else if (!GetOverlappedResult(port, &Os->Overlapped, &written, FALSE)) {
                    waitFailed = true;
                    waitCode = GetLastError();
                }
            } else {
                ReportFailure("WriteFile()", code);
                Sleep(PauseMs);
            }
        }
    }
    if (waitFailed)
        ReportFailure("GetOverlappedResults() in WriteFile()", waitCode);
    EndHandOff();
}

std::string SerialPort::SystemErrorText(uint32_t code) { return SystemText::ForCode(code); }

// Wine, when the far end hangs up, fails the comm calls and writes with ERROR_NOT_READY and
// reads with ERROR_BROKEN_PIPE; Windows' USB serial drivers give the others once their device
// has been removed (ERROR_INVALID_FUNCTION, ERROR_DEV_NOT_EXIST and ERROR_IO_DEVICE among
// them). ERROR_OPERATION_ABORTED is not among them: a line error under abort-on-error and a
// cancelled call give it, and the port goes on after both.
bool SerialPort::IsGoneCode(uint32_t code)
{
    switch (code) {
    case ERROR_INVALID_FUNCTION:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_IO_DEVICE:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_BROKEN_PIPE:
    case 433:  // ERROR_NO_SUCH_DEVICE
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return true;
    default:
        return false;
    }
}

int32_t SerialPort::OsState::ThreadProc(void* param)
{
    static_cast<SerialPort*>(param)->EventThread();
    return ThreadExitCode;
}
