/*
 * Measures the working set through GetProcessMemoryInfo and counts handles by walking the
 * system-wide handle table, sorting this process's entries by object kind on the way. Both ntdll
 * functions are looked up at run time, and if the table gives no count, GetProcessHandleCount
 * supplies the number and Kinds stays empty. A figure that cannot be had is -1.
 */
#include "ProcessUsage.h"

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The system's handle table (NtQuerySystemInformation, SystemHandleInformation), counted for
// this process: GetProcessHandleCount tells nothing under Wine.
struct HandleEntry {
    USHORT ProcessId;
    USHORT CreatorBackTraceIndex;
    UCHAR ObjectType;
    UCHAR Attributes;
    USHORT Handle;
    PVOID Object;
    ULONG GrantedAccess;
};
struct HandleTable {
    ULONG Count;
    // The first of Count entries: the table runs on past the struct into the rest of the query's
    // buffer.
    HandleEntry Entries[1];
};
using QuerySystem = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG SystemHandleInformation = 16;
constexpr LONG InfoLengthMismatch = static_cast<LONG>(0xC0000004L);

using QueryObject = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG ObjectTypeInformation = 2;

// The kind of object behind one of this process's handles: the name that starts the
// object's type information (a UNICODE_STRING).
std::string KindOf(QueryObject query, HANDLE handle)
{
    // Aligned because it is read as a UNICODE_STRING, which holds a pointer; the characters of the
    // name lie in this same buffer.
    alignas(8) unsigned char buffer[1024];
    ULONG length = 0;
    if (query == nullptr || query(handle, ObjectTypeInformation, buffer, sizeof buffer, &length) < 0) return "?";
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
    std::string kind;
    // Length is in bytes and a character takes two, so a Length of 10 gives the five letters of
    // "Event".
    for (USHORT i = 0; i < name->Length / 2; ++i) kind += static_cast<char>(name->Buffer[i]);
    return kind;
}

int32_t CountHandles(std::map<std::string, int32_t>* kinds)
{
    const auto queryObject = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    const auto query = reinterpret_cast<QuerySystem>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query != nullptr) {
        std::vector<unsigned char> buffer(1 << 16);
        for (int attempt = 0; attempt < 8; ++attempt) {
            ULONG needed = 0;
            const LONG status = query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
            // Tested before the general failure check, since this status is negative too. The
            // table can grow between two calls, so the reported size gets some room on top: a need
            // of 100000 bytes makes a buffer of 104096. Without a larger reported size the buffer
            // doubles.
            if (status == InfoLengthMismatch) {
                buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
                continue;
            }
            if (status < 0) break;
            const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
            // Entries keep the process id in 16 bits, so the own id is narrowed the same way
            // before comparing.
            const USHORT self = static_cast<USHORT>(GetCurrentProcessId());
            int32_t count = 0;
            for (ULONG i = 0; i < table->Count; ++i) {
                if (table->Entries[i].ProcessId != self) continue;
                ++count;
                if (kinds != nullptr)
                    ++(*kinds)[KindOf(queryObject, reinterpret_cast<HANDLE>(
                                                       static_cast<uintptr_t>(table->Entries[i].Handle)))];
            }
            // This process surely holds handles, so a count of zero means that the table is of no
            // use here, and the fallback below answers.
            if (count > 0) return count;
            break;
        }
    }
    DWORD handles = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &handles) ? static_cast<int32_t>(handles) : -1;
}

}  // namespace

ProcessUsage ProcessUsage::Now()
{
    ProcessUsage usage;
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        usage.ResidentKb = static_cast<int64_t>(counters.WorkingSetSize / 1024);
    usage.Descriptors = CountHandles(&usage.Kinds);
    return usage;
}

bool ProcessUsage::DescriptorsAreExact() { return false; }
