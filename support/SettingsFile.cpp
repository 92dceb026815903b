#include "support/SettingsFile.h"

#include "support/ModuleFile.h"
#include "support/Platform.h"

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

std::string SettingsPath() { return BesideModule("Morvik.ini"); }

std::string LogPath() { return BesideModule("MorvikOut.txt"); }

}  // namespace SettingsFile
