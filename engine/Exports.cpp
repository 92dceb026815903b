// The twelve functions of the library. Each checks its arguments in its order, hands over to
// the engine, and never lets an exception reach the host: out of memory, or any other
// failure, is a refusal (0; -2 for GetSmsStatus).
#define MORVIK_API
#include "Morvik.h"

#include "engine/Application.h"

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
        return engine.OpenPort(port);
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

}  // extern "C"
