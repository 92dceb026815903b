#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/AnswerLedger.h"
#include "engine/MessageReferences.h"
#include "engine/PortSlot.h"
#include "engine/PortState.h"
#include "engine/PortWorker.h"
#include "engine/ReceiveSettings.h"
#include "engine/ReceivedQueue.h"
#include "engine/SendItem.h"
#include "engine/UnloadKind.h"
#include "serial/ModemPort.h"
#include "support/Lock.h"
#include "support/ThreadEx.h"
#include "support/ThreadFlag.h"

class PortStateQuery;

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

    // With a worker per port, starts the port's worker once the port is open.
    void StartPortWorker(int32_t port);
    // A worker's loop: worker is its port, or -1 for "AtComm", which serves every port that
    // has no worker of its own. wake ends the pause between passes (fast pacing).
    void ServeUntilShutdown(int32_t worker, ThreadFlag* wake);

    // Modem control (ModemControl.cpp).
    int32_t OpenPort(int32_t port);
    bool TestAT(int32_t port);
    // How a wait ended: with the command's final answer, when its bound ran out, on the
    // shutdown or a close of the port, or because the device has gone.
    // and, for a wait that stops there, with the piece's own prompt.
    enum class WaitEnd { Final, OutOfTime, Stopped, DeviceGone, Prompt };
    // A wait in two stages (fast pacing: the prompt, then the answer after the PDU): what
    // the first took goes on into the second and into its one "READ: %s" line.
    struct WaitStages {
        std::string Text;
        bool OwnPrompt = false;
        bool UntilPrompt = false;
    };
    bool ResponseWait(int32_t port, std::string& answer, int32_t pollLimit,
                      AnswerLedger::Kind kind = AnswerLedger::Kind::Command, WaitEnd* end = nullptr,
                      WaitStages* stages = nullptr);
    // Sends the first queued piece that the worker serves (every port's for -1).
    bool SendOneItem(int32_t worker = -1);
    // Sends a piece taken from the queue and ends it; pduWritten tells a failure that
    // escapes it whether the modem has the whole PDU.
    bool SendTakenItem(SendItem& item, bool& pduWritten);

    // The modem's network state for a host (PortStateControl.cpp): asked by the worker that
    // serves the port; false for a port not open, no answer within the bound, a close of
    // the port or the shutdown meanwhile.
    bool AskPortState(int32_t port, PortState& state);

    // Receiving (ReceiveControl.cpp). ClearSmsRecvBuf's work when receiving is on.
    void ClearReceived(int32_t port);
    // Tells the worker that serves the port that something was queued for it (a piece, a
    // close, a deletion of what the host took).
    void WakeWorkerOf(int32_t port);

    std::atomic<int32_t> LastError{0};
    std::atomic<void*> ReadProc[2] = {{nullptr}, {nullptr}};
    std::atomic<int32_t> NationalMode{1};
    std::atomic<int32_t> ShuttingDown{0};
    std::atomic<int32_t> Started{0};
    // [Engine] settings, read by the start. Fast pacing: every wait ends as soon as what it
    // waits for has happened. A worker per port: ports send at the same time.
    std::atomic<bool> FastPacing{false};
    std::atomic<bool> WorkerPerPort{false};
    // Written only by a start attempt, under StartLock, before Started is set; read only
    // once Started has been seen set.
    std::string SettingsPath;
    PortSlot PortTable[PortCount];
    // Every message's outcome for the host; outlives the shutdown.
    OutcomeQueue Outcomes;
    // [Receive], written by the start as SettingsPath is; and what the modems received.
    ReceiveSettings Receive;
    ReceivedQueue Received;

private:
    static bool ValidPort(int32_t port) { return port >= 0 && port < PortCount; }
    void CloseSlotLocked(int32_t port);
    // Closes the port under its exchange lock, also when the slot looks empty.
    void CloseSlot(int32_t port);
    // Serves the queued close requests of a port on the calling thread, dropping the port's
    // queued pieces as the worker would; for an opening that must not be closed under it.
    void ServeCloseRequests(int32_t port);
    // The first write of an exchange, after what was left unread has been logged and
    // dropped; nothing is written while a piece's prompt is still owed. A piece's command
    // (whole) is written whole once begun. The caller holds the port's exchange lock.
    bool WriteFirst(int32_t port, const char* command, bool whole = false);
    void AwaitOwedPrompts(int32_t port);
    // Reads the port's lines until none has come for quietMs; true when the line got quiet.
    bool AwaitQuietLine(int32_t port, uint64_t quietMs);
    // A line that came while no command waited: settled, and added to text.
    void SettleUnasked(int32_t port, const std::string& line, std::string& text);
    // For the writes on a port: true once the port is to close or the engine shuts down.
    ModemPort::GiveUp GiveUpFor(int32_t port);
    // For the writes of a piece once begun: true on the shutdown only.
    ModemPort::GiveUp StopFor();
    void DropQueues();
    // Reports the pieces as dropped unsent; the caller holds no lock.
    void ReportDropped(std::list<SendItem>& pieces);
    // Ends a piece taken from the queue: its message learns the outcome.
    void EndPiece(SendItem& item, int32_t outcome, int32_t cause = 0);
    void ShutdownUnderLoaderLock();
    void ShutdownAtProcessExit();
    // True when the worker (a port, or -1 for "AtComm") serves the port's requests.
    bool Serves(int32_t worker, int32_t port) const;
    // One pass: at most one close request and one piece; true when it did something.
    bool ServePass(int32_t worker);
    void WakeAllWorkers();
    // The pause between two polls of a wait: 100 ms, or with fast pacing until a line comes.
    void PollPause(ModemPort* modem);

    MessageReferences References;
    // Receiving (ReceiveControl.cpp); the caller holds the port's exchange lock unless said.
    // The opening's receiving part: indications asked for, the storage listed.
    void BeginReceiving(int32_t port);
    // One exchange of the receiving side for a port that the worker serves; takes the lock.
    bool ReceiveStep(int32_t worker);
    // One command of the receiving side and its answer.
    void ReceiveExchange(int32_t port, const std::string& command);
    // The wake of the worker that serves the port.
    std::shared_ptr<ThreadFlag> WakeFlagOf(int32_t port) const;
    // A piece sent with a report requested: the modem's +CMGS reference ties the report to it.
    void NotePieceReference(const SendItem& item, const std::string& answer);
    std::atomic<int32_t> ReceiveTurn{0};
    // The hosts' questions about a port's state (PortStateControl.cpp): the worker answers
    // those of one port that it serves; true when it took any.
    bool PortStateStep(int32_t worker);
    bool PortStateExchange(int32_t port, PortState& state);

    // Lists, so that a message's pieces join the queue in one splice that cannot fail.
    std::list<SendItem> SendQueue;
    Lock EngineLock;
    std::list<int32_t> CloseQueue;
    // The hosts' waiting questions, under EngineLock as the queues above.
    std::list<std::shared_ptr<PortStateQuery>> StateQueries;
    // Serialises start attempts and the stopping of the worker: two first calls at once
    // give one worker, one log opening, one Started.
    Lock StartLock;
    // Wakes "AtComm" from its pause (fast pacing).
    std::shared_ptr<ThreadFlag> Wake;
    // One per port with a worker per port, made by the first start; declared last, so that
    // they go first.
    std::unique_ptr<PortWorker> PortWorkers[PortCount];
};
