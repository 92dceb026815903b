#pragma once

#include <string>

#include "MorvikApi.h"

// The library loaded the way a host loads it: dlopen / LoadLibraryA, then each function
// looked up by name (dlsym / GetProcAddress).
class HostLibrary {
public:
    HostLibrary() = default;
    ~HostLibrary();
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    // Loads the library file at path (a native path of the platform) and looks up all
    // twelve functions by name. False, with Error() set, when anything is missing.
    bool Load(const std::string& path);
    void Unload();
    bool Loaded() const { return Handle != nullptr; }

    // The address of an export by name, and (Windows only; nullptr elsewhere) by ordinal.
    void* ByName(const char* name) const;
    void* ByOrdinal(int ordinal) const;

    const MorvikApi& Api() const { return Functions; }
    const std::string& Error() const { return LastError; }

    // A path as this platform's file functions want it: on Windows a Linux build path
    // becomes the Z: drive path under Wine.
    static std::string NativePath(const std::string& path);

private:
    // Platform part: sets Handle, or LastError on failure; frees Handle.
    bool OpenModule(const std::string& path);
    void CloseModule();

    void* Handle = nullptr;
    MorvikApi Functions;
    std::string LastError;
};
