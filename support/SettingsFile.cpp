/*
 * Works out where the settings and log files lie and adds a range check for numeric keys on top of
 * ReadText, which each platform supplies. Both file paths pass through BesideModule, which asks
 * HomeDirectory, which in turn falls back to ModuleDirectory. An exception on the way ends as an
 * empty string or as the key's default, so it does not reach the caller.
 */
#include "support/SettingsFile.h"

#include "support/ModuleFile.h"
#include "support/Platform.h"
#include "support/ProfileReader.h"
#include "support/TraceLog.h"

namespace SettingsFile {

namespace {

std::string BesideModule(const char* fileName)
{
    try {
        const std::string directory = HomeDirectory();
        if (directory.empty())
            return directory;
        return directory + ModuleFile::Separator() + fileName;
    } catch (...) {
        return std::string();
    }
}

}  // namespace

std::string ModuleDirectory()
{
    try {
        std::string path = ModuleFile::Path();
        size_t cut = path.rfind(ModuleFile::Separator());
        // With '/' as separator, "/opt/app/lib.so" is cut at 8 to "/opt/app"; a path without a
        // separator becomes empty.
        path.resize(cut == std::string::npos ? 0 : cut);
        return path;
    } catch (...) {
        return std::string();
    }
}

std::string HomeDirectory()
{
    try {
        std::string absolute = Platform::AbsoluteDirectory(Platform::EnvironmentText(HomeVariable));
        if (!absolute.empty()) {
            // BesideModule adds its own separator. The size test keeps a root such as "/" from
            // shrinking to nothing, which would read as an unknown directory.
            while (absolute.size() > 1 && (absolute.back() == '/' || absolute.back() == '\\'))
                absolute.pop_back();
            return absolute;
        }
        // The module's own path is known only when it has a directory part.
        const std::string module = ModuleFile::Path();
        if (module.empty())
            return std::string();
        return ModuleDirectory();
    } catch (...) {
        return std::string();
    }
}

uint32_t ReadNumber(const char* section, const char* key, uint32_t defaultValue, uint32_t highest, const char* path)
{
    return ReadNumber(section, key, defaultValue, 0, highest, path);
}

uint32_t ReadNumber(const char* section, const char* key, uint32_t defaultValue, uint32_t lowest, uint32_t highest,
                    const char* path)
{
    try {
        const std::string value = ReadText(section, key, "", path);
        if (value.empty())
            return defaultValue;
        uint32_t number = 0;
        // Both bounds belong to the range: from 1 to 8, a value of 8 is returned, while 0 and 9
        // are logged and give the default, which is not itself checked.
        if (ProfileReader::ToPlainNumber(value, number) && number >= lowest && number <= highest)
            return number;
        TraceLog::Instance().Print("Settings [%s] %s=%s: not a value of this key (%u to %u); the default %u applies",
                                   section, key, value.c_str(), static_cast<unsigned>(lowest),
                                   static_cast<unsigned>(highest),
                                   static_cast<unsigned>(defaultValue));
    } catch (...) {
        // Out of memory: the default, as for a file that cannot be read.
    }
    return defaultValue;
}

std::string SettingsPath() { return BesideModule("Morvik.ini"); }

std::string LogPath() { return BesideModule("MorvikOut.txt"); }

}  // namespace SettingsFile
