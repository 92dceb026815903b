/*
 * Gives a pseudo-terminal the modem-control lines of a null-modem cable with live lines,
 * for the Wine runs of the tests: Wine's serial code asks for the line states (TIOCMGET),
 * sets DTR and RTS (TIOCMSET, TIOCMBIS, TIOCMBIC) and counts line changes (TIOCGICOUNT),
 * which a pty refuses with ENOTTY; a comm-event wait with EV_CTS in its mask then fails.
 * Loaded with LD_PRELOAD into the Wine processes of the tests only. Where the real call
 * succeeds, or fails otherwise, its result stands.
 *
 * Wine's 32-bit ntdll is built with 64-bit time and calls __ioctl_time64, not ioctl: both
 * are wrapped.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>

typedef int (*IoctlFunction)(int, unsigned long, ...);

static int Answer(unsigned long request, void* arg, int result)
{
    if (result != -1 || errno != ENOTTY)
        return result;
    switch (request) {
    case TIOCMGET:
        if (arg == NULL)
            return result;
        *(int*)arg = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_DTR | TIOCM_RTS;
        break;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        break;
    case TIOCGICOUNT:
        if (arg == NULL)
            return result;
        memset(arg, 0, sizeof(struct serial_icounter_struct));
        break;
    default:
        return result;
    }
    errno = 0;
    return 0;
}

static IoctlFunction Next(const char* name, IoctlFunction fallback)
{
    IoctlFunction next = (IoctlFunction)dlsym(RTLD_NEXT, name);
    return next != NULL ? next : fallback;
}

static int Missing(int fd, unsigned long request, ...)
{
    (void)fd;
    (void)request;
    errno = ENOSYS;
    return -1;
}

/* The real call, then the pty's answer where the real call fails; errno stays the real
 * call's when the request is not one of ours. */
static int CallAndAnswer(IoctlFunction real, int fd, unsigned long request, void* arg)
{
    int result = real(fd, request, arg);
    int saved = errno;
    result = Answer(request, arg, result);
    if (result == -1)
        errno = saved;
    return result;
}

int ioctl(int fd, unsigned long request, ...)
{
    static IoctlFunction real;
    va_list args;
    void* arg;
    va_start(args, request);
    arg = va_arg(args, void*);
    va_end(args);
    if (real == NULL)
        real = Next("ioctl", Missing);
    return CallAndAnswer(real, fd, request, arg);
}

int __ioctl_time64(int fd, unsigned long request, ...)
{
    static IoctlFunction real;
    va_list args;
    void* arg;
    va_start(args, request);
    arg = va_arg(args, void*);
    va_end(args);
    if (real == NULL)
        real = Next("__ioctl_time64", Next("ioctl", Missing));
    return CallAndAnswer(real, fd, request, arg);
}
