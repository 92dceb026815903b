#pragma once

#include <cstdint>
#include <string>

// The settings file Morvik.ini beside the library's own module file (or in MORVIK_HOME), read
// with the rules of the Windows profile reader (sections and keys without regard to case).
namespace SettingsFile {

// The environment variable that names the directory of Morvik.ini and MorvikOut.txt in place
// of the library's own, for a library installed in a system directory.
constexpr const char* HomeVariable = "MORVIK_HOME";

// The directory of the library's own module file, without a trailing separator.
std::string ModuleDirectory();

// The directory of the two files: MORVIK_HOME when it names an existing directory (made
// absolute), else ModuleDirectory; empty when neither is known.
std::string HomeDirectory();

// HomeDirectory + separator + "Morvik.ini" and + "MorvikOut.txt"; empty when the module's
// path is unknown, so that no file is looked for in a directory that is not the library's.
// The paths have no length limit here; where the platform's file calls refuse a long path,
// the settings read as missing and the log stays closed.
std::string SettingsPath();
std::string LogPath();

// An integer key; the default when the file, the section or the key is missing.
int32_t ReadInt(const char* section, const char* key, int32_t defaultValue, const char* path);

// A key of the later sections ([Engine], [Text]): a plain decimal number (ProfileReader's
// ToPlainNumber) from 0 to highest. Any other value keeps the default and is written to the
// trace log with its key, so that a mistyped setting is seen; a missing key or an empty
// value gives the default without a word. The classic keys keep ReadInt's reading.
uint32_t ReadNumber(const char* section, const char* key, uint32_t defaultValue, uint32_t highest,
                    const char* path);
// The same for a key whose values start at lowest.
uint32_t ReadNumber(const char* section, const char* key, uint32_t defaultValue, uint32_t lowest, uint32_t highest,
                    const char* path);

// A text key; the default when the file, the section or the key is missing.
std::string ReadText(const char* section, const char* key, const char* defaultValue, const char* path);

// Linux builds only: the device of serial port COMn, the key COMn of section [Devices]
// ("/dev/ttyS<n-1>" when it is not set); empty for a number outside 1 to 32.
std::string DevicePath(int comNumber);
std::string DevicePath(int comNumber, const char* settingsPath);

}  // namespace SettingsFile
