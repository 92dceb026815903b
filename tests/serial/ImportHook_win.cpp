/*
 * Redirects one imported function by overwriting its pointer in the program's import address
 * table. FindSlot walks the loaded image's headers to that pointer, the constructor saves and
 * replaces it, and the destructor writes the saved one back. Two hooks on one slot must be undone
 * in reverse order, since the second saved the first one's replacement.
 */
#include "ImportHook_win.h"

#include <windows.h>

#include <cstring>

namespace {

void Store(void** slot, void* value)
{
    DWORD protection = 0;
    // The table may lie in a read-only page, so the page is made writable for the exchange only.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
        return;
    InterlockedExchangePointer(slot, value);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

// The address-table entry through which this program calls dll!function.
void** FindSlot(const char* dll, const char* function)
{
    // A null name means the executable itself, so calls made from inside other DLLs are not
    // redirected.
    auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
         ++entry) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0)
            continue;
        // After loading, FirstThunk holds addresses instead of names; the names are read from the
        // other table, in step with the slots.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

}  // namespace

ImportHook::ImportHook(const char* dll, const char* function, void* replacement) : Slot(FindSlot(dll, function))
{
    if (Slot == nullptr)
        return;
    Saved = *Slot;
    Store(Slot, replacement);
}

ImportHook::~ImportHook()
{
    if (Slot != nullptr)
        Store(Slot, Saved);
}
