#include "serial/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "serial/LineRate.h"
#include "serial/LineSettings.h"
#include "support/Platform.h"
#include "support/SettingsFile.h"

// The two requests to the event thread are event descriptors: readable while set.
struct SerialPort::OsState {
    int Device = -1;
    int EndRequest = -1;
    int WriteRequest = -1;
    std::thread Thread;
};

namespace {

void SetRequest(int fd)
{
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void ResetRequest(int fd)
{
    uint64_t count;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void ReplaceRequest(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

tcflag_t SizeFlag(int32_t dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// The line as the driver needs it, whatever the settings: raw (bytes pass unchanged both
// ways, no echo, no line editing, no signals), without flow control, modem-status lines
// ignored, DTR dropped at the last close (as Windows drops it). The frame and the rate stay
// those of current.
termios RawLine(const termios& current)
{
    termios line = current;
    const tcflag_t frame = current.c_cflag & (CSIZE | PARENB);
    ::cfmakeraw(&line);
    line.c_cflag = (line.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS)) | frame | CLOCAL | CREAD | HUPCL;
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | INPCK);
    // With a parity, a byte that fails it arrives as NUL.
    if ((line.c_cflag & PARENB) != 0)
        line.c_iflag |= INPCK;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    return line;
}

// raw with the frame of wanted.
termios FramedLine(const termios& raw, const LineSettings& wanted)
{
    termios line = raw;
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    line.c_cflag |= SizeFlag(wanted.DataBits);
    if (wanted.Parity != 'N')
        line.c_cflag |= PARENB;
    if (wanted.Parity == 'O' || wanted.Parity == 'M')
        line.c_cflag |= PARODD;
    if (wanted.Parity == 'M' || wanted.Parity == 'S')
        line.c_cflag |= CMSPAR;
    if (wanted.StopBits == 2)
        line.c_cflag |= CSTOPB;
    line.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    if (wanted.Parity != 'N')
        line.c_iflag |= INPCK;
    return line;
}

int RemainingMs(uint64_t deadline)
{
    const uint64_t now = Platform::MonotonicMs();
    return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

// Waits until the device takes bytes again (or reports an error, which the next write
// shows); false on the time-out or when the end of the thread is requested.
bool AwaitWritable(int device, int endRequest, uint64_t deadline)
{
    for (;;) {
        const int remaining = RemainingMs(deadline);
        if (remaining == 0)
            return false;
        pollfd fds[2] = {{device, POLLOUT, 0}, {endRequest, POLLIN, 0}};
        const int ready = ::poll(fds, 2, remaining);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || fds[1].revents != 0)
            return false;
        return true;
    }
}

// A write is done when its bytes have left the device's output queue (or the time-out
// ends the wait): the hand-off ends as a completed write does.
void AwaitDrained(int device, int endRequest, uint64_t deadline)
{
    for (;;) {
        int queued = 0;
        if (::ioctl(device, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return;
        const int remaining = RemainingMs(deadline);
        if (remaining == 0)
            return;
        pollfd request = {endRequest, POLLIN, 0};
        if (::poll(&request, 1, remaining < 2 ? remaining : 2) > 0)
            return;
    }
}

// Both variants of strerror_r.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char* ErrorText(const char* result, const char*)
{
    return result;
}

}  // namespace

SerialPort::SerialPort() : Os(new OsState) {}

SerialPort::~SerialPort()
{
    Stop();
    for (int* fd : {&Os->EndRequest, &Os->WriteRequest}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

int32_t SerialPort::InitPort(ByteReceiver* owner, int32_t comNumber, int32_t baud, char parity,
                             int32_t dataBits, int32_t stopBits, uint32_t eventMask)
{
    EndEventThread();
    ReplaceRequest(Os->WriteRequest);
    ReplaceRequest(Os->EndRequest);
    Owner = owner;
    ComNumber = comNumber;

    LockHolder hold(PortLock);
    CloseDevice();
    // Without its two requests the event thread could never be ended.
    if (Os->EndRequest < 0 || Os->WriteRequest < 0)
        return 0;

    const std::string path = SettingsFile::DevicePath(comNumber);
    const std::string settings =
        Format("baud=%d parity=%c data=%d stop=%d", baud, parity, dataBits, stopBits);
    if (path.empty())
        return 0;
    const int device = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (device < 0) {
        ReportOpenFailure(path, "did not open", static_cast<uint32_t>(errno));
        return 0;
    }
    // In use by another program (or by another driver of this one): not ours to open. The
    // lock holds against every opener that locks too; TIOCEXCL keeps out the others (the
    // unprivileged ones) while the port is open.
    if (::flock(device, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(device);
        ReportOpenFailure(path, "is held by another program", static_cast<uint32_t>(code));
        return 0;
    }
    ::ioctl(device, TIOCEXCL);
    Os->Device = device;
    EventMask = eventMask;
    Gone.store(false);
    WriteLength.store(0);
    PortOpen.store(true);

    // Nothing to apply for the event mask, the queue sizes and the time-outs: the event
    // thread polls for input, and the write time-outs are counted by SendPending.
    termios previous;
    if (::tcgetattr(device, &previous) != 0) {
        WriteReport("GetCommState()", static_cast<uint32_t>(errno));
    } else {
        // The port is raw whatever the settings; settings that are refused leave it at
        // its former frame and rate.
        uint32_t previousRate = 0;
        const bool rateKnown = LineRate::Get(device, previousRate);
        const termios raw = RawLine(previous);
        LineSettings wanted;
        bool applied = false;
        if (!wanted.Parse(settings)) {
            WriteReport("BuildCommDCB()", EINVAL);
        } else {
            const termios line = FramedLine(raw, wanted);
            applied = ::tcsetattr(device, TCSANOW, &line) == 0 &&
                      LineRate::Set(device, static_cast<uint32_t>(wanted.Baud));
            if (!applied)
                WriteReport("SetCommState()", static_cast<uint32_t>(errno));
        }
        if (!applied) {
            if (::tcsetattr(device, TCSANOW, &raw) != 0)
                WriteReport("SetCommState()", static_cast<uint32_t>(errno));
            else if (rateKnown)
                LineRate::Set(device, previousRate);
        }
        // DTR and RTS on. A device without modem-control lines (a pty) refuses with
        // ENOTTY or EINVAL; that is its nature, not a failure.
        int lines = TIOCM_DTR | TIOCM_RTS;
        if (::ioctl(device, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
            WriteReport("SetCommState()", static_cast<uint32_t>(errno));
    }
    ::tcflush(device, TCIOFLUSH);
    return 1;
}

bool SerialPort::Start()
{
    // One event thread per driver, and none that no end request could reach.
    if (Os->Thread.joinable() || Os->EndRequest < 0 || Os->WriteRequest < 0)
        return false;
    try {
        Os->Thread = std::thread([this] { EventThread(); });
    } catch (...) {
        return false;
    }
    return true;
}

void SerialPort::Stop()
{
    EndHandOff();
    EndEventThread();
    if (Os->EndRequest >= 0)
        ResetRequest(Os->EndRequest);
    if (Os->WriteRequest >= 0)
        ResetRequest(Os->WriteRequest);
    CloseDevice();
}

void SerialPort::EndEventThread()
{
    if (!Os->Thread.joinable())
        return;
    SetRequest(Os->EndRequest);
    Os->Thread.join();
}

void SerialPort::CloseDevice()
{
    if (Os->Device < 0)
        return;
    PortOpen.store(false);
    ::ioctl(Os->Device, TIOCNXCL);
    // Output that the line never took (a modem that dropped CTS) would hold the close for
    // the driver's closing wait, up to 30 s on serial devices.
    ::tcflush(Os->Device, TCOFLUSH);
    ::close(Os->Device);
    Os->Device = -1;
}

void SerialPort::SignalWrite()
{
    SetRequest(Os->WriteRequest);
}

void SerialPort::EventThread()
{
    if (Os->Device >= 0)
        ::tcflush(Os->Device, TCIOFLUSH);
    for (;;) {
        if (Gone.load()) {
            // Nothing more to read or write: wait for the end request alone.
            pollfd end = {Os->EndRequest, POLLIN, 0};
            while (::poll(&end, 1, -1) <= 0) {
            }
            break;
        }
        pollfd fds[3] = {
            {Os->EndRequest, POLLIN, 0},
            {Os->Device, static_cast<short>((EventMask & EventRxChar) != 0 ? POLLIN : 0), 0},
            {Os->WriteRequest, POLLIN, 0},
        };
        if (::poll(fds, 3, -1) < 0) {
            if (errno != EINTR)
                Platform::SleepMs(PauseMs);
            continue;
        }
        if (fds[0].revents != 0)
            break;
        if ((fds[1].revents & POLLIN) != 0) {
            ReceiveBytes();
        } else if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // The far end has gone (an unplugged USB modem, a closed pty master): what a
            // read says about it is the report.
            uint8_t byte;
            int code = EIO;
            {
                LockHolder hold(PortLock);
                if (::read(Os->Device, &byte, 1) < 0 && errno != EAGAIN && errno != EINTR)
                    code = errno;
                MarkGone("ReadFile()", static_cast<uint32_t>(code));
            }
        } else if (fds[2].revents != 0) {
            SendPending();
        }
    }
}

void SerialPort::ReceiveBytes()
{
    for (;;) {
        int queued = 0;
        {
            LockHolder hold(PortLock);
            if (::ioctl(Os->Device, FIONREAD, &queued) != 0) {
                // The status can no longer be read: the device is gone.
                MarkGone("ClearCommError()", static_cast<uint32_t>(errno));
                return;
            }
        }
        if (queued <= 0) {
            if (!FastPacing.load())
                Platform::SleepMs(PauseMs);
            return;
        }
        uint8_t byte = 0;
        bool received = false;
        bool nothing = false;
        {
            LockHolder hold(PortLock);
            const ssize_t count = ::read(Os->Device, &byte, 1);
            if (count == 1) {
                received = true;
            } else if (count == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                nothing = true;
            } else {
                ReportFailure("ReadFile()", static_cast<uint32_t>(errno));
                Platform::SleepMs(PauseMs);
            }
        }
        if (received && Owner != nullptr)
            Owner->OnByte(byte, ComNumber);
        if (Gone.load())
            return;
        // A read that delivers nothing although bytes were reported ends the pass like an
        // empty queue, so that it cannot keep the thread busy.
        if (nothing) {
            Platform::SleepMs(PauseMs);
            return;
        }
    }
}

void SerialPort::SendPending()
{
    ResetRequest(Os->WriteRequest);
    const uint8_t count = WriteLength.load();
    if (count == 0)
        return;
    bool waitFailed = false;
    uint32_t waitCode = 0;
    {
        // The input is not purged: what the modem sent and the event thread has not read
        // yet may be the answer that an earlier command still owes, or a PDU's prompt.
        LockHolder hold(PortLock);
        // The time-outs of the port: 1000 ms per byte plus 1000 ms; what is not written by
        // then is dropped, as a timed-out write drops it.
        const uint64_t deadline = Platform::MonotonicMs() + TimeoutMs * count + TimeoutMs;
        size_t written = 0;
        bool waited = false;
        while (written < count) {
            const ssize_t done = ::write(Os->Device, WriteBuffer + written, count - written);
            if (done > 0) {
                written += static_cast<size_t>(done);
                continue;
            }
            const int code = done < 0 ? errno : EAGAIN;
            if (code == EINTR)
                continue;
            if (code != EAGAIN && code != EWOULDBLOCK) {
                if (waited) {
                    waitFailed = true;
                    waitCode = static_cast<uint32_t>(code);
                } else {
                    ReportFailure("WriteFile()", static_cast<uint32_t>(code));
                    Platform::SleepMs(PauseMs);
                }
                break;
            }
            waited = true;
            if (!AwaitWritable(Os->Device, Os->EndRequest, deadline))
                break;
        }
        if (written == count)
            AwaitDrained(Os->Device, Os->EndRequest, deadline);
    }
    if (waitFailed)
        ReportFailure("GetOverlappedResults() in WriteFile()", waitCode);
    EndHandOff();
}

std::string SerialPort::SystemErrorText(uint32_t code)
{
    char buffer[256] = {};
    const char* text = ErrorText(::strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0')
        return std::string();
    try {
        return std::string(text);
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

bool SerialPort::IsGoneCode(uint32_t code)
{
    switch (code) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case EBADF:
    case EPIPE:
        return true;
    default:
        return false;
    }
}
