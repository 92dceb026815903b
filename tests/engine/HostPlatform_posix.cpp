/*
 * Answers the scenarios' platform questions with fixed values for Linux and changes the
 * environment through the C library.
 */
#include "HostPlatform.h"

#include <cstdlib>

namespace HostPlatform {

const char* LibraryFileName() { return "libmorvik.so.1"; }
bool HasOrdinals() { return false; }
bool AnsiCodePageIsUtf8() { return true; }
bool LibrarySharesHostAllocator() { return true; }
// exit() runs the library's destructors while its threads still run.
bool ExitEndsThreadsFirst() { return false; }
bool ScenariosNeedOwnProcess() { return false; }
bool ReloadsAfterAPortWasUsed() { return true; }

long OnceOnlyHandles() { return 0; }

long long HeapKeptPerLoad() { return 0; }

void SetEnvironment(const char* name, const char* value)
{
    // The value is dereferenced, so it must not be null; an existing variable is overwritten, as
    // the last argument of setenv is 1.
    if (*value == '\0')
        unsetenv(name);
    else
        setenv(name, value, 1);
}

}  // namespace HostPlatform
