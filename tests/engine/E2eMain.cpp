// The main of the end-to-end suites. Where scenarios need a process each (HostPlatform.h), the
// program without a filter runs itself once per scenario and sums up; with a filter, or
// elsewhere, it runs the scenarios in-process as usual.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "HostPlatform.h"

namespace {

bool HasFilter(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_filter", 14) == 0) return true;
    }
    return false;
}

// Well past the longest scenario; two of them and the rest of a suite fit in CTest's bound.
constexpr int ScenarioBoundMs = 120000;

int RunEachScenarioInItsOwnProcess()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    std::vector<std::string> scenarios;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
            if (name.find("DISABLED_") == std::string::npos) scenarios.push_back(name);
        }
    }
    std::vector<std::string> failed;
    for (const std::string& scenario : scenarios) {
        // A scenario's process that outstays its bound is killed and run once more: Wine has
        // been seen to hang a test program now and then on a loaded machine. The line says
        // so, and the child's unbuffered output shows how far it came.
        bool passed = false;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            ChildProcess child;
            int code = -1;
            if (!child.Start(ChildProcess::SelfPath(), {"--gtest_filter=" + scenario})) break;
            if (!child.Wait(ScenarioBoundMs, code)) {
                std::printf("[  TIMEOUT ] %s: its process did not end within %d s and was killed\n", scenario.c_str(),
                            ScenarioBoundMs / 1000);
                continue;
            }
            passed = code == 0;
            break;
        }
        if (!passed) failed.push_back(scenario);
    }
    std::printf("[==========] %zu scenarios, each in its own process: %zu failed\n", scenarios.size(), failed.size());
    for (const std::string& scenario : failed) std::printf("[  FAILED  ] %s\n", scenario.c_str());
    return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Every line as it is printed, also into a pipe: a scenario that hangs shows where.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const bool filtered = HasFilter(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (HostPlatform::ScenariosNeedOwnProcess() && !filtered) return RunEachScenarioInItsOwnProcess();
    return RUN_ALL_TESTS();
}
