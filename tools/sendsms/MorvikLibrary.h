#pragma once

#include <cstdint>
#include <string>

#include "Morvik.h"
#include "ModuleLoader.h"

// The library loaded by path and the functions this host calls, looked up by name as any
// host does.
class MorvikLibrary {
public:
    // False with the reason when the file does not load or lacks one of the functions.
    bool Load(const std::string& path, std::string& error);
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
    // Null for a library without it; only --state needs it.
    int32_t(MORVIK_CALL* GetSmsPortState)(int32_t, int32_t*, int32_t*, char*, int32_t) = nullptr;

private:
    template <typename F>
    bool Find(const char* name, F& function, std::string& error);

    ModuleLoader Module;
};
