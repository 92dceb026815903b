// The engine's receiving side on the line: the opening's part, the unsolicited lines taken
// out of every wait, and the one exchange per pass that reads, lists or deletes.
#include <cstdlib>
#include <string>

#include "engine/ATComm.h"
#include "serial/ModemPort.h"
#include "support/Platform.h"
#include "support/TraceLog.h"

// Takes no lock itself: the caller holds the port's Exchange, which guards Receiver. If the modem
// refuses one AT+CNMI form and takes the second, the loop makes three exchanges, the last being
// the list.
void ATComm::BeginReceiving(int32_t port)
{
    PortSlot& slot = PortTable[port];
    if (!Receive.Enabled) return;
    slot.Receiver.Begin(Receive, port, Received, Platform::MonotonicMs());
    std::string command;
    while (!slot.Receiver.Settled() && !GiveUpFor(port)() && slot.Receiver.NextCommand(Platform::MonotonicMs(), command))
        ReceiveExchange(port, command);
}

void ATComm::ReceiveExchange(int32_t port, const std::string& command)
{
    PortReceiver& receiver = PortTable[port].Receiver;
    std::string answer;
    bool ok = false;
    if (WriteFirst(port, command.c_str())) ok = ResponseWait(port, answer, 0);
    // Told even when the write failed, with an empty answer and ok false, so that the receiver can
    // move on to its next form or step.
    receiver.Answered(answer, ok, Platform::MonotonicMs());
}

bool ATComm::ReceiveStep(int32_t worker)
{
    if (!Receive.Enabled) return false;
    // Each call starts one port further, so a busy port does not hold back those after it. The
    // mask needs PortCount to be a power of two; unlike %, it stays in range for a negative
    // counter: with 32 ports, -1 gives 31.
    const int32_t first = ReceiveTurn.fetch_add(1) & (PortCount - 1);
    for (int32_t i = 0; i < PortCount; ++i) {
        const int32_t port = (first + i) % PortCount;
        if (!Serves(worker, port) || !IsPortOpen(port)) continue;
        PortSlot& slot = PortTable[port];
        LockHolder hold(slot.Exchange);
        ModemPort* modem = slot.Port.load();
        // Checked again under the lock, since the port may have closed after IsPortOpen looked.
        if (modem == nullptr || slot.Closing.load() != 0 || !slot.Receiver.Active()) continue;
        // What came while the port was idle: indications go to the receiver; anything else
        // is logged and settled as before a write.
        std::string text;
        // Emptied before a command is chosen, so a message indicated while the port was idle can
        // be read in this same step.
        for (std::string line = modem->TakeLine(); !line.empty(); line = modem->TakeLine())
            SettleUnasked(port, line, text);
        if (!text.empty()) TraceLog::Instance().Print("READ: %s", text.c_str());
        std::string command;
        if (!slot.Receiver.NextCommand(Platform::MonotonicMs(), command)) continue;
        ReceiveExchange(port, command);
        return true;
    }
    return false;
}

void ATComm::NotePieceReference(const SendItem& item, const std::string& answer)
{
    const size_t at = answer.find("+CMGS:");
    if (at == std::string::npos) {
        TraceLog::Instance().Print("Report port:%d tag:%d: no +CMGS reference; its report will name no piece",
                                   item.Port, item.Tag);
        return;
    }
    // Skips the six characters of +CMGS: and lets atoi pass the space, so "+CMGS: 17" gives 17.
    const int32_t mr = std::atoi(answer.c_str() + at + 6);
    const int32_t pieces = item.Message ? item.Message->Pieces : 1;
    // Index counts from 0 and reports count from 1: index 0 of three pieces is noted as 1 of 3.
    PortTable[item.Port].Receiver.PieceSent(mr, item.Tag, item.Index + 1, pieces);
}

void ATComm::ClearReceived(int32_t port)
{
    Received.Clear(port);
    WakeWorkerOf(port);
}

std::shared_ptr<ThreadFlag> ATComm::WakeFlagOf(int32_t port) const
{
    // Returned as a shared pointer, so the flag outlives its worker for as long as a caller holds
    // it.
    if (WorkerPerPort.load() && PortWorkers[port]) return PortWorkers[port]->SharedWakeFlag();
    return Wake;
}
