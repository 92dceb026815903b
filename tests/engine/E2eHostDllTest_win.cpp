// FreeSmsRes called from a host DLL's own DLL_PROCESS_DETACH, under the loader lock: the
// library's threads cannot end there, so the shutdown must not wait for their end (nor end
// them from outside), and FreeLibrary of the host DLL returns about as fast as FreeSmsRes.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "HostDir.h"
#include "HostLibrary.h"
#include "SimFixture.h"

namespace {

class E2eHostDll : public SimFixture {};

TEST_F(E2eHostDll, FreeSmsResInAHostDllsDetachNeitherWaitsOutNorEndsThreads)
{
    // A worker for each port too: every thread the library has must leave in time.
    for (const char* engine : {"WorkerPerPort=0", "WorkerPerPort=1"}) {
        SCOPED_TRACE(engine);
        HostDir::Settings settings;
        settings.EngineLines = {engine};
        HostDir dir(MORVIK_LIBRARY_FILE, settings);
        const HMODULE plugin = LoadLibraryA(HostLibrary::NativePath(MORVIK_DETACH_PLUGIN).c_str());
        ASSERT_NE(plugin, nullptr);
        auto start = reinterpret_cast<int (*)(const char*, int)>(
            reinterpret_cast<void*>(GetProcAddress(plugin, "PluginStart")));
        ASSERT_NE(start, nullptr);
        ASSERT_EQ(start(dir.LibraryPath().c_str(), 2), 2);

        const auto before = std::chrono::steady_clock::now();
        EXPECT_NE(FreeLibrary(plugin), FALSE);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
        std::printf("FreeLibrary of a DLL that calls FreeSmsRes in its detach (%s): %lld ms\n", engine,
                    static_cast<long long>(ms));
        EXPECT_LT(ms, 5000) << "the shutdown must not run into its 10 s time-out";

        const std::vector<std::string> log = dir.LogLines();
        EXPECT_EQ("", MissingInOrder(log, {"ClosePort 0 ", "ClosePort 1 "}));
        for (const std::string& line : log) {
            EXPECT_EQ(std::string::npos, line.find("WAIT failed")) << line;
            EXPECT_EQ(std::string::npos, line.find("ended from outside")) << line;
        }
        // The plug-in's reference, which it could not give back in its DllMain.
        const HMODULE library = GetModuleHandleA(dir.LibraryPath().c_str());
        ASSERT_NE(library, nullptr);
        EXPECT_NE(FreeLibrary(library), FALSE);
    }
}

}  // namespace
