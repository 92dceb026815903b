// The state of a port's modem asked by a host: the question goes to the worker that serves
// the port, which asks the modem between two pieces, under the port's exchange lock, so
// that its answer lines are paired like any other command's.
#include <iterator>

#include "engine/ATComm.h"
#include "engine/PortStateQuery.h"
#include "support/Platform.h"
#include "support/TraceLog.h"

namespace {

// The longest a host is held: the wait for the worker (a piece being sent goes first) and
// the three answers.
constexpr uint64_t PortStateWaitMs = 10000;
// Each answer's bound, in the seconds of ResponseWait: a mute modem ends the exchange after
// its first command, and three slow answers still fit the host's bound.
constexpr int32_t PortStateAnswerSeconds = 3;

}  // namespace

bool ATComm::AskPortState(int32_t port, PortState& state)
{
    if (Started.load() == 0 || !IsPortOpen(port)) return false;
    std::shared_ptr<PortStateQuery> query = std::make_shared<PortStateQuery>(port);
    {
        LockHolder hold(EngineLock);
        if (ShuttingDown.load() != 0) return false;
        StateQueries.push_back(query);
    }
    WakeWorkerOf(port);
    PortSlot* slot = &PortTable[port];
    const bool answered = query->Await(PortStateWaitMs, [this, slot] {
        return ShuttingDown.load() != 0 || slot->Port.load() == nullptr || slot->Closing.load() != 0 ||
               slot->CloseRequests.load() != 0;
    }, state);
    if (!answered) {
        LockHolder hold(EngineLock);
        StateQueries.remove(query);
    }
    return answered;
}

bool ATComm::PortStateStep(int32_t worker)
{
    std::list<std::shared_ptr<PortStateQuery>> taken;
    int32_t port = -1;
    {
        LockHolder hold(EngineLock);
        for (auto it = StateQueries.begin(); it != StateQueries.end();) {
            auto next = std::next(it);
            const int32_t asked = (*it)->Port();
            if (port < 0 && Serves(worker, asked)) port = asked;
            // Every caller that waits for the same port gets the same exchange's answer.
            if (asked == port) taken.splice(taken.end(), StateQueries, it);
            it = next;
        }
    }
    if (port < 0) return false;
    bool waiting = false;
    for (const std::shared_ptr<PortStateQuery>& query : taken) waiting = waiting || query->Waiting();
    PortState state;
    bool answered = false;
    if (waiting && IsPortOpen(port)) {
        PortSlot& slot = PortTable[port];
        LockHolder hold(slot.Exchange);
        if (slot.Port.load() != nullptr && !GiveUpFor(port)()) answered = PortStateExchange(port, state);
    }
    for (const std::shared_ptr<PortStateQuery>& query : taken) query->Finish(answered, state);
    return true;
}

// The caller holds the port's exchange lock. Registration and signal must be answered; an
// operator that the modem does not name (or an ERROR to AT+COPS?) is an empty name.
bool ATComm::PortStateExchange(int32_t port, PortState& state)
{
    std::string answer;
    WaitEnd end = WaitEnd::Stopped;
    const auto ask = [&](const char* command) {
        if (!WriteFirst(port, command)) return false;
        ResponseWait(port, answer, PortStateAnswerSeconds, AnswerLedger::Kind::Command, &end);
        return end == WaitEnd::Final;
    };
    if (!ask("AT+CREG?") || !state.ReadRegistration(answer)) return false;
    if (!ask("AT+CSQ") || !state.ReadSignal(answer)) return false;
    if (!ask("AT+COPS?")) return false;
    state.ReadNetwork(answer);
    TraceLog::Instance().Print("PortState port:%d registered:%d signal:%d network:%s", port, state.Registered,
                               state.Signal, state.Network.c_str());
    return true;
}
