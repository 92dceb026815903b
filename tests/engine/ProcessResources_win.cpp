#include "ProcessResources.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace {

// The system's handle table, as NtQuerySystemInformation gives it (class 16).
struct HandleEntry {
    ULONG OwnerProcess;
    UCHAR ObjectType;
    UCHAR Flags;
    USHORT Value;
    PVOID Object;
    ULONG Access;
};
struct HandleTable {
    ULONG Count;
    HandleEntry Entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Wine gives no GetProcessHandleCount (0) but keeps the system's handle table.
long HandlesInTheSystemTable()
{
    const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return -1;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<LONG>(0xC0000004)) {  // STATUS_INFO_LENGTH_MISMATCH
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status != 0) return -1;
        break;
    }
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    const DWORD self = GetCurrentProcessId();
    long count = 0;
    for (ULONG i = 0; i < table->Count; ++i) {
        if (table->Entries[i].OwnerProcess == self) ++count;
    }
    return count;
}

long Handles()
{
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) return static_cast<long>(handles);
    return HandlesInTheSystemTable();
}

long ThreadsOfThisProcess()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    long count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) ++count;
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return count;
}

// The busy blocks of the heaps other than the process heap, each locked while it is walked:
// the C runtime's heap, from which the DLL's malloc and operator new take their memory under
// Wine. The process heap is Wine's own, and grows by its serial driver alone (each comm-event
// wait that is still pending when it is ended, as a close ends it, keeps about 345 bytes).
long long HeapBytesInUse()
{
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count + 16);
        count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    }
    if (count == 0 || count > heaps.size()) return -1;
    long long total = 0;
    for (DWORD h = 0; h < count; ++h) {
        if (heaps[h] == GetProcessHeap()) continue;
        if (!HeapLock(heaps[h])) return -1;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[h], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += static_cast<long long>(entry.cbData);
        }
        const bool complete = GetLastError() == ERROR_NO_MORE_ITEMS;
        HeapUnlock(heaps[h]);
        if (!complete) return -1;
    }
    return total;
}

}  // namespace

ProcessResources ProcessResources::Now()
{
    ProcessResources now;
    now.Descriptors = Handles();
    now.Threads = ThreadsOfThisProcess();
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
        now.ResidentKiB = static_cast<long>(memory.WorkingSetSize / 1024);
    now.HeapBytes = HeapBytesInUse();
    return now;
}

bool ProcessResources::ModuleMapped(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }
