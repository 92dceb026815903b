// The library's directory when it was loaded by a relative name or through a link: the
// absolute directory of that name, taken at the load.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "Probe.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

std::string Text(void* library, const char* function)
{
    auto call = reinterpret_cast<int (*)(char*, int)>(dlsym(library, function));
    char text[8192] = {};
    return (call != nullptr && call(text, sizeof text) >= 0) ? std::string(text) : std::string("(failed)");
}

TEST(ModuleDirectoryPosix, RelativeNameThroughALinkIsTheLinksDirectoryAtTheLoad)
{
    TempDir dir;
    const fs::path root = fs::canonical(dir.Path());
    // The probe file in store/, a link to it in host/; a decoy of the same names elsewhere.
    for (const char* place : {"store", "elsewhere/host"})
        fs::create_directories(root / place);
    fs::copy_file(Probe::ProgramDirectory() + "/probe/ModuleProbe.so", root / "store/ModuleProbe.so");
    fs::create_directories(root / "host");
    fs::create_symlink("../store/ModuleProbe.so", root / "host/ModuleProbe.so");
    fs::copy_file(root / "store/ModuleProbe.so", root / "elsewhere/host/ModuleProbe.so");

    const fs::path before = fs::current_path();
    fs::current_path(root);
    void* library = dlopen("./host/../host/ModuleProbe.so", RTLD_NOW | RTLD_LOCAL);
    fs::current_path(root / "elsewhere");
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(Text(library, "ProbeModuleDirectory"), (root / "host").string());
    EXPECT_EQ(Text(library, "ProbeSettingsPath"), (root / "host/Morvik.ini").string());
    EXPECT_EQ(Text(library, "ProbeLogPath"), (root / "host/MorvikOut.txt").string());
    dlclose(library);
    fs::current_path(before);
}

}  // namespace
