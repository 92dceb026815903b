#pragma once

#include "engine/ATComm.h"
#include "support/TraceLog.h"

// The library's one static object. It reaches the trace log before it builds the engine, so
// the log is destroyed after the engine and the engine's shutdown at unload still reaches it.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static ATComm& Engine();

private:
    TraceLog& Log;
    ATComm TheEngine;
};
