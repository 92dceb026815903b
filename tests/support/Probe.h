#pragma once

#include <string>

// The test program's own place and the module probe, a shared library in the subdirectory
// "probe" beside it, loaded by its full path.
namespace Probe {

// The directory of the running program, from the platform's own record of it.
std::string ProgramDirectory();
char Separator();

// Loads the probe; false when it cannot be loaded. Stays loaded until the program ends.
bool Load();
// Calls an exported function of the probe that fills a text.
std::string Text(const char* function);
int ReadInt(const char* section, const char* key, int defaultValue);
std::string DevicePath(int comNumber);

}  // namespace Probe
