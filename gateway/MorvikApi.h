#pragma once

#include <cstdint>
#include <string>

#include "Morvik.h"
#include "ModuleLoader.h"

// The library loaded by path with dlopen, and the functions of Morvik.h this host calls,
// looked up by name as any host does. The receiving and port-state functions are taken when
// the library has them and are null otherwise.
class MorvikApi {
public:
    bool Load(const std::string& path, std::string& error);
    // The file that was loaded (a bare name resolved).
    std::string File() const { return Module.File(); }

    int32_t(MORVIK_CALL* OpenSms)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* SendSms)(int32_t, int32_t, const char*, const char*) = nullptr;
    int32_t(MORVIK_CALL* GetSmsError)() = nullptr;
    int32_t(MORVIK_CALL* FreeSmsRes)() = nullptr;
    int32_t(MORVIK_CALL* GetSmsOutcome)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) = nullptr;
    int32_t(MORVIK_CALL* GetSmsLostOutcomes)() = nullptr;

    int32_t(MORVIK_CALL* GetSmsReceived)(int32_t*, char*, int32_t, char*, int32_t, char*, int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsReport)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, char*, int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsPortState)(int32_t, int32_t*, int32_t*, char*, int32_t) = nullptr;

private:
    template <typename F>
    bool Find(const char* name, F& function, std::string& error);

    ModuleLoader Module;
};
