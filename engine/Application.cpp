#include "engine/Application.h"

namespace {
Application TheApplication;
}

Application::Application() : Log(TraceLog::Instance()) {}

// The engine's destructor runs its shutdown for the kind of unload in progress.
Application::~Application() = default;

ATComm& Application::Engine() { return TheApplication.TheEngine; }
