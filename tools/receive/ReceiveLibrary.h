#pragma once

#include <cstdint>
#include <string>

#include "ModuleLoader.h"
#include "Morvik.h"

// The library loaded by path and the functions morvik-receive calls, looked up by name as
// any host does.
class ReceiveLibrary {
public:
    // False with the reason when the file does not load or lacks one of the functions.
    bool Load(const std::string& path, std::string& error);

    int32_t(MORVIK_CALL* OpenSms)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsError)() = nullptr;
    int32_t(MORVIK_CALL* FreeSmsRes)() = nullptr;
    int32_t(MORVIK_CALL* GetSmsReceived)(int32_t*, char*, int32_t, char*, int32_t, char*, int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsReport)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, char*, int32_t) = nullptr;

private:
    template <typename F>
    bool Find(const char* name, F& function, std::string& error);

    ModuleLoader Module;
};
