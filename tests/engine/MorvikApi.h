/*
 * Describes the library's exports to a host that binds them at run time: a table of typed function
 * pointers and a list of export names. The pointers start as null, so a default-constructed table
 * is an empty one, and each address has to be looked up and stored before its function is called.
 * The name list serves checks by name and by ordinal.
 */
#pragma once

#include <cstdint>

#include "Morvik.h"

// The library's functions as a host reaches them: pointers looked up at run time.
struct MorvikApi {
    // The addresses are cast from void*, so the compiler cannot compare these types with the
    // library's; a wrong parameter list or calling convention shows only when the function is
    // called.
    int32_t(MORVIK_CALL* OpenSms)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* CloseSms)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsError)() = nullptr;
    int32_t(MORVIK_CALL* GetSmsStatus)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* SendSms)(int32_t, int32_t, const char*, const char*) = nullptr;
    int32_t(MORVIK_CALL* SetSmsReadProc)(void*, void*) = nullptr;
    int32_t(MORVIK_CALL* SetSmsDevType)(int32_t, int32_t) = nullptr;
    int32_t(MORVIK_CALL* ClearSmsSendBuf)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* ClearSmsRecvBuf)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* CancelSmsSend)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* SetSmsNationalMode)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* FreeSmsRes)() = nullptr;
    int32_t(MORVIK_CALL* GetSmsOutcome)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) = nullptr;
    int32_t(MORVIK_CALL* GetSmsPending)(int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsLostOutcomes)() = nullptr;
    int32_t(MORVIK_CALL* GetSmsReceived)(int32_t*, char*, int32_t, char*, int32_t, char*, int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsReport)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, char*, int32_t) = nullptr;
    int32_t(MORVIK_CALL* GetSmsPortState)(int32_t, int32_t*, int32_t*, char*, int32_t) = nullptr;
};

// The export names in ordinal order (ordinal = index + 1).
constexpr int MorvikExportCount = 18;
// The order matters: OpenSms at index 0 is ordinal 1 and GetSmsPortState at index 17 is ordinal
// 18, so a name put in the middle shifts those after it. Too many names for MorvikExportCount fail
// to compile, but too few leave null entries at the end.
constexpr const char* MorvikExportNames[MorvikExportCount] = {
    "OpenSms",       "CloseSms",        "GetSmsError",     "GetSmsStatus",
    "SendSms",       "SetSmsReadProc",  "SetSmsDevType",   "ClearSmsSendBuf",
    "ClearSmsRecvBuf", "CancelSmsSend", "SetSmsNationalMode", "FreeSmsRes",
    "GetSmsOutcome", "GetSmsPending",   "GetSmsLostOutcomes", "GetSmsReceived",
    "GetSmsReport",  "GetSmsPortState",
};
