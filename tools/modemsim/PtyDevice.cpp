/*
 * Creates a pseudo-terminal whose slave is claimed by a forked holder process, and later takes
 * both down. Open makes the master, forks the holder and waits for its one-byte report before it
 * opens its own slave descriptor. Two pipes join the processes: one carries that report, the other
 * keeps the holder alive for as long as the parent has its write end open. Hangup must come before
 * a blocking Reap, because it closes that write end.
 */
#include "PtyDevice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes then pass unchanged both ways: no echo, line editing, signal characters, newline
// translation or XON/XOFF. A read returns as soon as one byte is there.
void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

// Closes every descriptor of a fresh child but the ones it keeps.
void CloseOthers(int keepA, int keepB) {
    // The numbers are collected first, because closing while the directory is being read could
    // close the directory's own descriptor.
    std::vector<int> fds;
    if (DIR* dir = opendir("/dev/fd")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            fds.push_back(std::atoi(e->d_name));
        }
        closedir(dir);
    } else {
        for (int fd = 3; fd < 1024; ++fd) fds.push_back(fd);
    }
    for (int fd : fds)
        if (fd > 2 && fd != keepA && fd != keepB) close(fd);
}

// The child's whole life. It must first drop its inherited copy of the hold pipe's write end, or
// its last read would never see the end of the pipe. SIGHUP is ignored because the closing master
// sends it to this session leader.
[[noreturn]] void HolderMain(const std::string& slave, int holdRead, int readyWrite) {
    CloseOthers(holdRead, readyWrite);
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    char ok = '0';
    int fd = -1;
    // Only a session leader without a controlling terminal can claim one, so setsid comes first.
    // The descriptor is left open until the process ends.
    if (setsid() >= 0) {
        fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        if (fd >= 0 && ioctl(fd, TIOCSCTTY, 0) == 0) {
            MakeRaw(fd);
            ok = '1';
        }
    }
    while (write(readyWrite, &ok, 1) < 0 && errno == EINTR) {
    }
    close(readyWrite);
    if (ok == '1') {
        // Nothing is written to this pipe. The read returns when the parent closes its end or
        // dies.
        char c;
        while (read(holdRead, &c, 1) < 0 && errno == EINTR) {
        }
    }
    // Ends without running the exit handlers or flushing the stdio buffers copied from the parent.
    _exit(0);
}

}  // namespace

PtyDevice::~PtyDevice() {
    Hangup();
    Reap(true);
}

bool PtyDevice::Open(std::string* error) {
    const auto fail = [error](const char* what) {
        *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return fail("posix_openpt");
    if (grantpt(master_) != 0) return fail("grantpt");
    if (unlockpt(master_) != 0) return fail("unlockpt");
    const char* name = ptsname(master_);
    if (!name) return fail("ptsname");
    slavePath_ = name;
    fcntl(master_, F_SETFD, FD_CLOEXEC);

    int hold[2];
    int ready[2];
    if (pipe(hold) != 0) return fail("pipe");
    if (pipe(ready) != 0) {
        close(hold[0]);
        close(hold[1]);
        return fail("pipe");
    }
    pid_t pid = fork();
    if (pid < 0) {
        close(hold[0]);
        close(hold[1]);
        close(ready[0]);
        close(ready[1]);
        return fail("fork");
    }
    if (pid == 0) HolderMain(slavePath_, hold[0], ready[1]);
    holder_ = pid;
    // The parent drops the child's ends. With ready[1] still open here, a holder that died before
    // reporting would leave the read below waiting forever.
    close(hold[0]);
    close(ready[1]);
    holdPipe_ = hold[1];
    fcntl(holdPipe_, F_SETFD, FD_CLOEXEC);

    char ok = '0';
    ssize_t n;
    while ((n = read(ready[0], &ok, 1)) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    // A count of 0 means that the holder ended without a report. The descriptors and the holder's
    // process id stay in the members, for the destructor to clear up.
    if (n != 1 || ok != '1') {
        *error = "the terminal holder could not claim " + slavePath_;
        return false;
    }
    // The holder has set the line raw; the master only needs to be non-blocking.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Opened now, before the modem's user can make the line exclusive.
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) return fail("open the slave for flow control");
    return true;
}

bool PtyDevice::StopOutput(bool stop) {
    return slave_ >= 0 && tcflow(slave_, stop ? TCOOFF : TCOON) == 0;
}

// The slave and the master go before the pipe, so the holder keeps its claim until the master has
// closed. Each member is set to -1, so a second call does nothing.
void PtyDevice::Hangup() {
    if (slave_ >= 0) {
        tcflow(slave_, TCOON);
        close(slave_);
        slave_ = -1;
    }
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
    if (holdPipe_ >= 0) {
        close(holdPipe_);
        holdPipe_ = -1;
    }
}

bool PtyDevice::Reap(bool wait) {
    if (holder_ < 0) return true;
    int status = 0;
    pid_t r;
    while ((r = waitpid(holder_, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // ECHILD means there is no such child left to wait for, which counts as gone. Without waiting,
    // a result of 0 means the holder still runs, and its id is kept for the next call.
    if (r == holder_ || (r < 0 && errno == ECHILD)) holder_ = -1;
    return holder_ < 0;
}
