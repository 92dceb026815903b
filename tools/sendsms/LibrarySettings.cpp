/*
 * Builds the path of Morvik.ini from the directory in the environment or, failing that, from the
 * library file's own.
 */
#include "LibrarySettings.h"

#include "support/Platform.h"
#include "support/SettingsFile.h"

std::string LibrarySettings::Path(const std::string& libraryFile)
{
    std::string home = Platform::AbsoluteDirectory(Platform::EnvironmentText(SettingsFile::HomeVariable));
    const size_t cut = libraryFile.find_last_of("/\\");
    if (home.empty()) home = cut == std::string::npos ? std::string(".") : libraryFile.substr(0, cut);
    // Reuses the library path's last separator: /opt/morvik/libmorvik.so.1 gives
    // /opt/morvik/Morvik.ini, and a bare file name gives ./Morvik.ini.
    const char separator = cut != std::string::npos ? libraryFile[cut] : '/';
    return home + separator + "Morvik.ini";
}
