// The functions of the library: the twelve, then the outcomes. Each checks its arguments in
// its order, hands over to the engine, and never lets an exception reach the host: out of
// memory, or any other failure, is a refusal (0; -2 for GetSmsStatus).
#define MORVIK_API
#include "Morvik.h"

#include "engine/Application.h"

#include <climits>
#include <cstdint>
#include <utility>

namespace {

constexpr int32_t PortCount = ATComm::PortCount;

bool ValidPort(int32_t port) { return port >= 0 && port < PortCount; }

ATComm& Engine() { return Application::Engine(); }

}  // namespace

extern "C" {

int32_t MORVIK_CALL OpenSms(int32_t port)
{
    try {
        ATComm& engine = Engine();
        if (!ValidPort(port)) {
            engine.LastError.store(3);
            return 0;
        }
        if (!engine.EnsureStarted()) return 0;
        const int32_t result = engine.OpenPort(port);
        if (result == 1) engine.StartPortWorker(port);
        return result;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL CloseSms(int32_t port)
{
    try {
        return Engine().QueueClose(port);
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL GetSmsError(void) { return Engine().LastError.load(); }

int32_t MORVIK_CALL GetSmsStatus(int32_t port)
{
    try {
        if (ValidPort(port)) Engine().EnsureStarted();
    } catch (...) {
    }
    return -2;
}

int32_t MORVIK_CALL SendSms(int32_t port, int32_t tag, const char* phone, const char* text)
{
    try {
        return Engine().QueueMessage(port, tag, phone, text);
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL SetSmsReadProc(void* proc, void* context)
{
    Engine().SetReadProc(proc, context);
    return 1;
}

int32_t MORVIK_CALL SetSmsDevType(int32_t port, int32_t)
{
    try {
        if (!ValidPort(port)) return 0;
        return Engine().EnsureStarted() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL ClearSmsSendBuf(int32_t port)
{
    try {
        if (!ValidPort(port)) return 0;
        ATComm& engine = Engine();
        if (!engine.EnsureStarted()) return 0;
        engine.ClearSendQueue();
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL ClearSmsRecvBuf(int32_t port)
{
    try {
        if (!ValidPort(port)) return 0;
        return Engine().EnsureStarted() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL CancelSmsSend(int32_t)
{
    try {
        return Engine().EnsureStarted() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL SetSmsNationalMode(int32_t mode)
{
    try {
        ATComm& engine = Engine();
        if (!engine.EnsureStarted()) return 0;
        engine.SetNationalMode(mode);
        return 1;
    } catch (...) {
        return 0;
    }
}

// The shutdown flag is set before anything that could fail, so the engine is shut down
// whatever happens after it: the result stays 1.
int32_t MORVIK_CALL FreeSmsRes(void)
{
    try {
        Engine().EngineShutdown();
    } catch (...) {
    }
    return 1;
}

// The outcomes need no engine start: they are there to be read also before the first send
// and after FreeSmsRes.
int32_t MORVIK_CALL GetSmsOutcome(int32_t* port, int32_t* tag, int32_t* outcome, int32_t* sent, int32_t* pieces,
                                  int32_t* cause)
{
    try {
        OutcomeQueue::Result result;
        if (!Engine().Outcomes.Take(result)) return 0;
        const std::pair<int32_t*, int32_t> fields[] = {{port, result.Port},     {tag, result.Tag},
                                                       {outcome, result.Outcome}, {sent, result.Sent},
                                                       {pieces, result.Pieces}, {cause, result.Cause}};
        for (const auto& field : fields) {
            if (field.first != nullptr) *field.first = field.second;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t MORVIK_CALL GetSmsPending(int32_t port)
{
    if (port != -1 && !ValidPort(port)) return -1;
    return Engine().Outcomes.Pending(port);
}

int32_t MORVIK_CALL GetSmsLostOutcomes(void)
{
    try {
        const int64_t lost = Engine().Outcomes.Lost();
        return lost > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lost);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
