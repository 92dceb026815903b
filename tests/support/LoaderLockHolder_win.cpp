// A DLL whose attach holds the loader lock until told to let go: it sets the event named in
// MORVIK_TEST_HOLDING, then waits (at most 20 s) for the one named in MORVIK_TEST_RELEASE.
#include <windows.h>

namespace {

HANDLE OpenNamed(const char* variable)
{
    char name[MAX_PATH] = {};
    if (GetEnvironmentVariableA(variable, name, sizeof name) == 0) return nullptr;
    return OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    HANDLE holding = OpenNamed("MORVIK_TEST_HOLDING");
    HANDLE release = OpenNamed("MORVIK_TEST_RELEASE");
    if (holding != nullptr && release != nullptr) {
        SetEvent(holding);
        WaitForSingleObject(release, 20000);
    }
    if (holding != nullptr) CloseHandle(holding);
    if (release != nullptr) CloseHandle(release);
    return TRUE;
}
