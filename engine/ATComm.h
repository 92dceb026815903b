#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "engine/PortSlot.h"
#include "engine/SendItem.h"
#include "engine/UnloadKind.h"
#include "support/Lock.h"
#include "support/ThreadEx.h"

// The engine: the port table, the send and close queues that host threads fill, and the one
// worker thread "AtComm" that empties them, a piece at a time for all ports.
class ATComm : public ThreadEx {
public:
    static constexpr int32_t PortCount = 32;

    ATComm();
    ~ATComm() override;

    int32_t ThreadFun(void* param) override;

    // Runs EngineStart unless the engine has started already; false with LastError set.
    bool EnsureStarted();
    bool EngineStart();
    int32_t EngineShutdown();
    // The shutdown at unload, as far as the kind of unload allows.
    void Unload(UnloadKind kind);

    // Behind SendSms, CloseSms, ClearSmsSendBuf.
    int32_t QueueMessage(int32_t port, int32_t tag, const char* phone, const char* text);
    int32_t QueueClose(int32_t port);
    void ClearSendQueue();

    void SetReadProc(void* first, void* second);
    void SetNationalMode(int32_t mode) { NationalMode.store(mode); }

    bool IsPortOpen(int32_t port) const;
    int32_t ClosePort(int32_t port);

    // Modem control (ModemControl.cpp).
    int32_t OpenPort(int32_t port);
    bool TestAT(int32_t port);
    bool ResponseWait(int32_t port, std::string& answer, int32_t pollLimit);
    bool SendOneItem();

    std::atomic<int32_t> LastError{0};
    std::atomic<void*> ReadProc[2] = {{nullptr}, {nullptr}};
    std::atomic<int32_t> NationalMode{1};
    std::atomic<int32_t> ShuttingDown{0};
    std::atomic<int32_t> Started{0};
    // Written only by a start attempt, under StartLock, before Started is set; read only
    // once Started has been seen set.
    std::string SettingsPath;
    PortSlot PortTable[PortCount];

private:
    static bool ValidPort(int32_t port) { return port >= 0 && port < PortCount; }
    void CloseSlotLocked(int32_t port);
    void DropQueues();
    void ShutdownUnderLoaderLock();
    void ShutdownAtProcessExit();

    // The reference of each port's next concatenated message; its parts share it, and the
    // phone joins the parts that do.
    std::atomic<uint32_t> NextReference[PortCount] = {};
    // Lists, so that a message's pieces join the queue in one splice that cannot fail.
    std::list<SendItem> SendQueue;
    Lock EngineLock;
    std::list<int32_t> CloseQueue;
    // Serialises start attempts and the stopping of the worker: two first calls at once
    // give one worker, one log opening, one Started.
    Lock StartLock;
};
