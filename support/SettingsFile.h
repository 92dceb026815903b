#pragma once

#include <cstdint>
#include <string>

// The settings file Morvik.ini beside the library's own module file, read with the rules of
// the Windows profile reader (sections and keys without regard to case).
namespace SettingsFile {

// The directory of the library's own module file, without a trailing separator.
std::string ModuleDirectory();

// ModuleDirectory + separator + "Morvik.ini" and + "MorvikOut.txt".
std::string SettingsPath();
std::string LogPath();

// An integer key; the default when the file, the section or the key is missing.
int32_t ReadInt(const char* section, const char* key, int32_t defaultValue, const char* path);

// A text key; the default when the file, the section or the key is missing.
std::string ReadText(const char* section, const char* key, const char* defaultValue, const char* path);

}  // namespace SettingsFile
