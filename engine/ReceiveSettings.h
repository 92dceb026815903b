#pragma once

#include <cstdint>
#include <string>

// [Receive] of Morvik.ini, read once at the start. Off by default: then no command of the
// receiving side goes to a modem and every PDU is sent as without it. Values are read as
// the other later keys are (SettingsFile::ReadNumber): a bad one keeps the default and the
// trace log names it.
struct ReceiveSettings {
    bool Enabled = false;
    bool Reports = false;              // TP-SRR on every piece, status reports matched to tags
    int32_t PollSeconds = 30;          // the storage's poll when the modem indicates nothing
    int32_t PartWaitSeconds = 300;     // how long parts of an incomplete message wait for the rest
    int32_t MaxWaiting = 100;          // the most messages waiting for the host

    static ReceiveSettings Read(const std::string& path);
};
