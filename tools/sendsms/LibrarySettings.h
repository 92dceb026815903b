#pragma once

#include <string>

// Where a loaded library reads its settings, as it finds them itself.
class LibrarySettings {
public:
    // Morvik.ini in MORVIK_HOME when that names a directory, else beside libraryFile.
    static std::string Path(const std::string& libraryFile);
};
