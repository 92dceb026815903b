// The C and C++ runtimes linked into Morvik.dll run their one-time set-ups through
// pthread_once: the unwinder's registration of the library's frames when it is loaded, the
// thread-safe guard of function statics, the emulated thread-local storage. winpthreads'
// pthread_once registers the calling thread with the thread runtime (a thread handle and an
// event), and only that thread's exit frees the record: a host thread that loads and frees
// the library keeps one record per load, with no library left to free it. The link of the
// DLL sends the runtimes' calls here (--wrap=pthread_once), where a once-only call needs no
// such record.
#include <windows.h>

#include <pthread.h>

namespace {
// winpthreads' states are 0 (not run) and 1 (done); 2 marks a call in progress.
constexpr LONG Running = 2;
constexpr LONG Done = 1;
}  // namespace

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*function)(void))
{
    volatile LONG* state = reinterpret_cast<volatile LONG*>(once);
    if (InterlockedCompareExchange(state, Running, PTHREAD_ONCE_INIT) == PTHREAD_ONCE_INIT) {
        function();
        InterlockedExchange(state, Done);
        return 0;
    }
    // Another thread runs the set-up: wait for its end (a set-up takes microseconds).
    while (InterlockedCompareExchange(state, Done, Done) != Done) SwitchToThread();
    return 0;
}
