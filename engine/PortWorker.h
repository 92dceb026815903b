#pragma once

#include <cstdint>
#include <memory>

#include "support/ThreadEx.h"
#include "support/ThreadFlag.h"

class ATComm;

// The worker of one port, when each port has its own: it serves that port's close requests
// and sends its pieces in their queue order, while other ports' workers send at the same
// time. Runs from the port's first opening to the engine's shutdown.
class PortWorker : public ThreadEx {
public:
    PortWorker(ATComm& engine, int32_t port);
    ~PortWorker() override;

    int32_t ThreadFun(void* param) override;

    // Something for this worker was queued, or the engine shuts down.
    void Wake();
    ThreadFlag* WakeFlag() const { return Flag.get(); }
    std::shared_ptr<ThreadFlag> SharedWakeFlag() const { return Flag; }

private:
    ATComm& Engine;
    const int32_t Port;
    std::shared_ptr<ThreadFlag> Flag;
};
