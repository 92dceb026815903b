#include "engine/ATComm.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "encoding/AnsiCodePage.h"
#include "encoding/PartCutter.h"
#include "encoding/PhoneText.h"
#include "engine/SendRefusal.h"
#include "serial/ModemPort.h"
#include "support/Platform.h"
#include "support/SettingsFile.h"
#include "support/TraceLog.h"

namespace {

constexpr uint32_t PassPauseMs = 10;
// Fast pacing: the longest pause of an idle worker, which the queueing of work ends at once.
constexpr uint32_t IdleWaitMs = 1000;
constexpr uint64_t WorkerBodyWaitMs = 10000;
// Once a thread's body has returned, only a few returns are left in this module's code.
constexpr uint32_t LeaveWaitMs = 2000;
// The longest an opening waits for a close that the worker is serving: a close waits for
// the exchange on its port, which ends within a poll once the close is known.
constexpr uint64_t CloseServedWaitMs = 10000;

// [Text], read at every queued message; missing keys keep the classic pieces.
TextSettings ReadTextSettings(const std::string& path)
{
    TextSettings settings;
    settings.Concatenate = SettingsFile::ReadNumber("Text", "Concatenate", 0, UINT32_MAX, path.c_str()) != 0;
    settings.SevenBit = SettingsFile::ReadNumber("Text", "Alphabet", 0, 1, path.c_str()) == 1;
    return settings;
}

}  // namespace

ATComm::ATComm() = default;

ATComm::~ATComm()
{
    try {
        Unload(CurrentUnloadKind());
    } catch (...) {
    }
}

bool ATComm::EnsureStarted()
{
    if (Started.load() != 0) return true;
    LockHolder hold(StartLock);
    if (Started.load() != 0) return true;
    return EngineStart();
}

bool ATComm::EngineStart()
{
    if (ShuttingDown.load() != 0) {
        LastError.store(1);
        return false;
    }
    SettingsPath = SettingsFile::SettingsPath();
    const std::string logPath = SettingsFile::LogPath();
    TraceLog::Instance().LoadSettings(logPath.c_str(), SettingsPath.c_str());
    FastPacing.store(SettingsFile::ReadNumber("Engine", "Pacing", 1, 1, SettingsPath.c_str()) == 0);
    if (SettingsFile::ReadNumber("Engine", "WorkerPerPort", 0, 1, SettingsPath.c_str()) != 0 && !WorkerPerPort.load()) {
        try {
            for (int32_t port = 0; port < PortCount; ++port) {
                if (!PortWorkers[port]) PortWorkers[port].reset(new PortWorker(*this, port));
            }
            WorkerPerPort.store(true);
        } catch (...) {
            // Out of memory: one worker for all ports, as by default.
        }
    }
    if (!Wake) Wake = ThreadFlag::Create(false);
    References.Seed();
    Receive = ReceiveSettings::Read(SettingsPath);
    Received.SetBound(static_cast<size_t>(Receive.MaxWaiting));
    const uint32_t codePage = SettingsFile::ReadNumber("Text", "CodePage", 0, UINT32_MAX, SettingsPath.c_str());
    if (!AnsiCodePage::Select(codePage)) {
        TraceLog::Instance().Print("CodePage %u unknown: texts are read in code page %u", static_cast<unsigned>(codePage),
                                   static_cast<unsigned>(AnsiCodePage::Identifier()));
    }
    if (!Start("AtComm", this)) {
        LastError.store(2);
        return false;
    }
    Started.store(1);
    return true;
}

int32_t ATComm::EngineShutdown()
{
    {
        LockHolder hold(StartLock);
        ShuttingDown.store(1);
        SetReadProc(nullptr, nullptr);
        WakeAllWorkers();
        // The ports' workers first, so that "AtComm" ends last, as the one worker does.
        for (std::unique_ptr<PortWorker>& worker : PortWorkers) {
            if (worker) worker->Stop();
        }
        Stop();
    }
    // Every slot under its lock, open or not: an opening that had taken the lock before the
    // shutdown is closed here once it lets go, and one after it sees the shutdown.
    for (int32_t port = 0; port < PortCount; ++port) CloseSlot(port);
    DropQueues();
    return 1;
}

void ATComm::Unload(UnloadKind kind)
{
    switch (kind) {
    case UnloadKind::Ordinary:
        EngineShutdown();
        break;
    case UnloadKind::LoaderLock:
        ShutdownUnderLoaderLock();
        break;
    case UnloadKind::ProcessExit:
        ShutdownAtProcessExit();
        break;
    }
}

// FreeLibrary without FreeSmsRes: a thread can still run, but cannot end while the loader
// lock is held, so waiting for the worker's thread would run into the stop's time-out and
// its termination. The worker's body ends within a poll of ShuttingDown; wait for that and
// for the thread to leave this module's code, which the loader unmaps when this returns,
// then forget the thread, which ends by itself once the loader lets go. The serial event
// threads are stopped the same way (SerialPort's stop).
void ATComm::ShutdownUnderLoaderLock()
{
    ShuttingDown.store(1);
    SetReadProc(nullptr, nullptr);
    WakeAllWorkers();
    std::vector<ThreadEx*> workers;
    for (std::unique_ptr<PortWorker>& worker : PortWorkers) {
        if (worker) workers.push_back(worker.get());
    }
    workers.push_back(this);
    const uint64_t deadline = Platform::MonotonicMs() + WorkerBodyWaitMs;
    for (ThreadEx* worker : workers) {
        while (worker->IsRunning() && Platform::MonotonicMs() < deadline) Platform::SleepMs(5);
    }
    for (ThreadEx* worker : workers) {
        if (worker->IsRunning()) {
            worker->Stop();
        } else {
            worker->WaitLeft(LeaveWaitMs);
            worker->Detach();
        }
    }
    for (int32_t port = 0; port < PortCount; ++port) CloseSlot(port);
    DropQueues();
}

// Process exit without FreeSmsRes: every other thread has been ended already, holding
// whatever it held. Nothing can be waited for and no lock of the engine may be taken; the
// ports are left to the system, which closes their devices, and nothing is logged for them.
void ATComm::ShutdownAtProcessExit()
{
    ShuttingDown.store(1);
    SetReadProc(nullptr, nullptr);
    Detach();
    for (std::unique_ptr<PortWorker>& worker : PortWorkers) {
        if (worker) worker->Detach();
    }
    for (PortSlot& slot : PortTable) slot.Port.store(nullptr);
}

int32_t ATComm::QueueMessage(int32_t port, int32_t tag, const char* phone, const char* text)
{
    using SendRefusal::Refuse;
    if (ShuttingDown.load() != 0) return Refuse(port, phone, "the library is shut down (FreeSmsRes)");
    if (phone == nullptr || *phone == 0) return Refuse(port, phone, "no phone number");
    if (text == nullptr || *text == 0) return Refuse(port, phone, "the text is empty");
    if (!IsSendablePhone(phone)) {
        return Refuse(port, phone, "the phone is not a number (an optional + and 1 to " +
                                       std::to_string(MaxPhoneDigits) + " digits)");
    }
    if (!ValidPort(port)) return Refuse(port, phone, "the port number is outside 0 to " + std::to_string(PortCount - 1));
    if (!EnsureStarted()) return 0;
    // A text too long for one concatenated message is refused before the port is touched.
    std::vector<MessagePart> parts;
    if (!CutParts(text, ReadTextSettings(SettingsPath), parts))
        return Refuse(port, phone, "the text needs more than " + std::to_string(MaxParts) +
                                       " parts of a concatenated message");
    if (!IsPortOpen(port) && OpenPort(port) == 0) return 0;
    StartPortWorker(port);

    if (AnsiCodePage::NeedsReplacement(text, std::strlen(text))) {
        TraceLog::Instance().Print("SendSms port:%d phone:%s: the text is not all in code page %u; "
                                   "what is not is replaced",
                                   port, phone, static_cast<unsigned>(AnsiCodePage::Identifier()));
    }

    // Everything is built first: out of memory queues nothing rather than half a message.
    if (!parts.empty() && parts.front().Coding.Concatenated()) {
        const uint8_t reference = References.Next(port);
        for (MessagePart& part : parts) part.Coding.Reference = reference;
    }
    std::shared_ptr<OutcomeQueue::Message> message =
        OutcomeQueue::Create(port, tag, static_cast<int32_t>(parts.size()));
    std::list<SendItem> pieces;
    int32_t index = 0;
    for (MessagePart& part : parts) {
        pieces.push_back(SendItem{port, tag, phone, std::move(part.Text), part.Coding, message, index++});
    }
    {
        // Under the lock that the shutdown's emptying of the queue takes after setting
        // ShuttingDown: a message is either refused here or queued before it and dropped.
        LockHolder hold(EngineLock);
        if (ShuttingDown.load() != 0) return 0;
        Outcomes.Queued(*message);
        SendQueue.splice(SendQueue.end(), pieces);
    }
    WakeWorkerOf(port);
    return 1;
}

int32_t ATComm::QueueClose(int32_t port)
{
    if (!ValidPort(port)) return 0;
    {
        LockHolder hold(EngineLock);
        CloseQueue.push_back(port);
        PortTable[port].CloseRequests.fetch_add(1);
    }
    WakeWorkerOf(port);
    return 1;
}

void ATComm::WakeWorkerOf(int32_t port)
{
    // Before the start there is nothing to wake, and the start's first pass finds the work.
    if (Started.load() == 0) return;
    if (WorkerPerPort.load() && PortWorkers[port]->IsRunning()) {
        PortWorkers[port]->Wake();
    } else if (Wake) {
        Wake->Set();
    }
}

void ATComm::WakeAllWorkers()
{
    if (Wake) Wake->Set();
    for (std::unique_ptr<PortWorker>& worker : PortWorkers) {
        if (worker) worker->Wake();
    }
}

void ATComm::StartPortWorker(int32_t port)
{
    if (!WorkerPerPort.load()) return;
    LockHolder hold(StartLock);
    PortWorker& worker = *PortWorkers[port];
    if (ShuttingDown.load() != 0 || worker.IsRunning()) return;
    char name[16];
    std::snprintf(name, sizeof name, "AtComm%d", static_cast<int>(port));
    // A worker that cannot start leaves the port to "AtComm", as without a worker per port.
    worker.Start(name, &worker);
}

bool ATComm::Serves(int32_t worker, int32_t port) const
{
    if (worker >= 0) return port == worker;
    return !WorkerPerPort.load() || !PortWorkers[port]->IsRunning();
}

void ATComm::ServeCloseRequests(int32_t port)
{
    PortSlot& slot = PortTable[port];
    if (slot.CloseRequests.load() == 0) return;
    std::list<SendItem> dropped;
    int32_t served = 0;
    {
        LockHolder hold(EngineLock);
        for (auto it = CloseQueue.begin(); it != CloseQueue.end();) {
            if (*it == port) {
                it = CloseQueue.erase(it);
                ++served;
            } else {
                ++it;
            }
        }
        // The worker closes before it takes the next piece, so every piece of the port that
        // is queued now would have found the port closed.
        if (served > 0) {
            for (auto it = SendQueue.begin(); it != SendQueue.end();) {
                auto next = std::next(it);
                if (it->Port == port) dropped.splice(dropped.end(), SendQueue, it);
                it = next;
            }
        }
    }
    ReportDropped(dropped);
    if (served > 0) {
        ClosePort(port);
        slot.CloseRequests.fetch_sub(served);
    }
    // A request that the worker has taken already is being served there: wait for its end.
    const uint64_t deadline = Platform::MonotonicMs() + CloseServedWaitMs;
    while (slot.CloseRequests.load() > 0 && ShuttingDown.load() == 0 && Platform::MonotonicMs() < deadline)
        Platform::SleepMs(PassPauseMs);
}

void ATComm::ClearSendQueue()
{
    std::list<SendItem> dropped;
    {
        LockHolder hold(EngineLock);
        dropped.swap(SendQueue);
    }
    ReportDropped(dropped);
}

void ATComm::ReportDropped(std::list<SendItem>& pieces)
{
    for (SendItem& item : pieces) EndPiece(item, OutcomeQueue::Dropped);
}

void ATComm::EndPiece(SendItem& item, int32_t outcome, int32_t cause)
{
    if (item.Message) Outcomes.PieceEnded(*item.Message, item.Index, outcome, cause);
    item.Message.reset();
}

void ATComm::DropQueues()
{
    std::list<SendItem> droppedItems;
    std::list<int32_t> droppedCloses;
    {
        LockHolder hold(EngineLock);
        droppedItems.swap(SendQueue);
        droppedCloses.swap(CloseQueue);
        // A host still waiting sees the shutdown itself.
        StateQueries.clear();
        for (int32_t port : droppedCloses) PortTable[port].CloseRequests.fetch_sub(1);
    }
    ReportDropped(droppedItems);
}

void ATComm::SetReadProc(void* first, void* second)
{
    ReadProc[0].store(first);
    ReadProc[1].store(second);
}

bool ATComm::IsPortOpen(int32_t port) const { return PortTable[port].Port.load() != nullptr; }

int32_t ATComm::ClosePort(int32_t port)
{
    if (!ValidPort(port)) return 1;
    if (PortTable[port].Port.load() == nullptr) return 1;
    CloseSlot(port);
    return 1;
}

void ATComm::CloseSlot(int32_t port)
{
    PortSlot& slot = PortTable[port];
    slot.Closing.fetch_add(1);
    {
        LockHolder hold(slot.Exchange);
        CloseSlotLocked(port);
    }
    slot.Closing.fetch_sub(1);
}

// The caller holds the slot's exchange lock.
void ATComm::CloseSlotLocked(int32_t port)
{
    PortSlot& slot = PortTable[port];
    ModemPort* modem = slot.Port.load();
    if (modem == nullptr) return;
    TraceLog::Instance().Print("ClosePort %d ", port);
    const bool gone = modem->DeviceGone();
    modem->Close();
    slot.Port.store(nullptr);
    slot.Receiver.End();
    slot.Lines.Reset();
    slot.GraceEndsMs.store(0);
    if (gone)
        slot.Ledger.Reset();
    else
        slot.Ledger.Closed();
    delete modem;
}

int32_t ATComm::ThreadFun(void*)
{
    TraceLog& log = TraceLog::Instance();
    log.Print("ATComm::ThreadFun Start");
    ServeUntilShutdown(-1, Wake.get());
    // With a worker per port, "AtComm" ends after them, as the one worker ends after its
    // last piece: their last lines come before its end line.
    for (std::unique_ptr<PortWorker>& worker : PortWorkers) {
        while (worker && worker->IsRunning()) Platform::SleepMs(PassPauseMs);
    }
    log.Print("ATComm::ThreadFun End");
    return 0;
}

void ATComm::ServeUntilShutdown(int32_t worker, ThreadFlag* wake)
{
    while (ShuttingDown.load() == 0) {
        bool busy = false;
        try {
            busy = ServePass(worker);
        } catch (...) {
            // Out of memory in one pass drops at most that pass's piece; the worker goes on.
        }
        if (ShuttingDown.load() != 0) break;
        // Fast pacing: the next pass comes at once after work, else when work is queued (or
        // the shutdown comes); the bound only keeps the wait bounded.
        if (FastPacing.load() && wake != nullptr) {
            if (!busy) wake->Wait(IdleWaitMs);
        } else {
            Platform::SleepMs(PassPauseMs);
        }
    }
}

bool ATComm::ServePass(int32_t worker)
{
    int32_t portToClose = -1;
    {
        LockHolder hold(EngineLock);
        for (auto it = CloseQueue.begin(); it != CloseQueue.end(); ++it) {
            if (Serves(worker, *it)) {
                portToClose = *it;
                CloseQueue.erase(it);
                break;
            }
        }
    }
    if (portToClose >= 0) {
        // Counted out only once served, so that an opening waits for the close.
        if (ShuttingDown.load() == 0) ClosePort(portToClose);
        PortTable[portToClose].CloseRequests.fetch_sub(1);
    }
    if (ShuttingDown.load() != 0) return true;
    bool sentOrTried = false;
    {
        LockHolder hold(EngineLock);
        for (const SendItem& item : SendQueue) {
            if (!ValidPort(item.Port) || Serves(worker, item.Port)) {
                sentOrTried = true;
                break;
            }
        }
    }
    if (sentOrTried) SendOneItem(worker);
    // Between pieces: the hosts' questions about one port, at most one exchange of the
    // receiving side.
    const bool asked = ShuttingDown.load() == 0 && PortStateStep(worker);
    const bool received = ShuttingDown.load() == 0 && ReceiveStep(worker);
    return portToClose >= 0 || sentOrTried || asked || received;
}
