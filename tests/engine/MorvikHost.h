#pragma once

#include <functional>
#include <string>
#include <vector>

#include "HostDir.h"
#include "HostLibrary.h"

// One load of the library from a fresh directory, driven through its exports.
class MorvikHost {
public:
    explicit MorvikHost(const std::string& libraryFile, const HostDir::Settings& settings = HostDir::Settings());
    ~MorvikHost();

    const MorvikApi& Api() const { return Library.Api(); }
    const MorvikApi* operator->() const { return &Library.Api(); }
    bool Loaded() const { return Library.Loaded(); }
    const std::string& LoadError() const { return Library.Error(); }
    HostLibrary& Module() { return Library; }
    HostDir& Dir() { return Directory; }

    // Unloads the library (FreeLibrary / dlclose) without FreeSmsRes.
    void Unload() { Library.Unload(); }

    std::vector<std::string> Log() const { return Directory.LogLines(); }
    // How many log lines equal line (or, with prefix, begin with it).
    int Count(const std::string& line, bool prefix = false) const;
    // Waits until Count(line, prefix) reaches count.
    bool WaitForLog(const std::string& line, int timeoutMs, int count = 1, bool prefix = false) const;

private:
    HostDir Directory;
    HostLibrary Library;
};

// Polls the condition every 20 ms until it holds or timeoutMs passes.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// Index of the first line equal to line at or after from, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& line, int from = 0);
