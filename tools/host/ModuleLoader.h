#pragma once

#include <string>

// Loads a shared library and looks up its functions by name, as a host does.
class ModuleLoader {
public:
    ModuleLoader() = default;
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    bool Load(const std::string& path, std::string& error);
    void* Find(const char* name) const;
    // The file the loader took, also when Load was given a bare name that it searched for.
    std::string File() const;
    void Unload();

private:
    void* Handle = nullptr;
};
