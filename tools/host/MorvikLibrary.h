#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Morvik.h"
#include "ModuleLoader.h"

// The library loaded by path and the functions of Morvik.h that the hosts call, looked up by
// name as any host does. Which of them a host cannot do without is its own to say: Load
// refuses a file that lacks one of those, and leaves every other one null when absent.
class MorvikLibrary {
public:
    // False with the reason when the file does not load or lacks one of the required
    // functions (the first absent one in the order given): "it has no function NAME (not the
    // Morvik library, or LACKING)", LACKING telling what a library without it is.
    bool Load(const std::string& path, std::initializer_list<const char*> required, const char* lacking,
              std::string& error);
    // The file the loader took.
    std::string File() const { return Module.File(); }

    int32_t(MORVIK_CALL* OpenSms)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* SendSms)(int32_t, int32_t, const char*, const char*) = nullptr;
    int32_t(MORVIK_CALL* GetSmsError)() = nullptr;
    int32_t(MORVIK_CALL* SetSmsNationalMode)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* FreeSmsRes)() = nullptr;
    int32_t(MORVIK_CALL* GetSmsOutcome)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) = nullptr;
    int32_t(MORVIK_CALL* GetSmsPending)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsLostOutcomes)() = nullptr;
    int32_t(MORVIK_CALL* GetSmsReceived)(int32_t*, char*, int32_t, char*, int32_t, char*, int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsReport)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, char*, int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsPortState)(int32_t, int32_t*, int32_t*, char*, int32_t) = nullptr;

private:
    template <typename F>
    void Take(const char* name, F& function) const;

    ModuleLoader Module;
};
