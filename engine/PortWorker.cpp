/*
 * Runs the engine's service loop for one port on its own thread, which the destructor stops before
 * Flag is destroyed.
 */
#include "engine/PortWorker.h"

#include "engine/ATComm.h"

PortWorker::PortWorker(ATComm& engine, int32_t port) : Engine(engine), Port(port), Flag(ThreadFlag::Create(false)) {}

PortWorker::~PortWorker() { Stop(); }

int32_t PortWorker::ThreadFun(void*)
{
    Engine.ServeUntilShutdown(Port, Flag.get());
    return 0;
}

void PortWorker::Wake()
{
    if (Flag) Flag->Set();
}
