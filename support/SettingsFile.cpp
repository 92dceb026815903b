#include "support/SettingsFile.h"

#include "support/ModuleFile.h"

namespace SettingsFile {

namespace {

std::string BesideModule(const char* fileName)
{
    try {
        std::string path = ModuleFile::Path();
        if (path.empty())
            return path;
        size_t cut = path.rfind(ModuleFile::Separator());
        path.resize(cut == std::string::npos ? 0 : cut);
        return path + ModuleFile::Separator() + fileName;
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

std::string SettingsPath() { return BesideModule("Morvik.ini"); }

std::string LogPath() { return BesideModule("MorvikOut.txt"); }

}  // namespace SettingsFile
