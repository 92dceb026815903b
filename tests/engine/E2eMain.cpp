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
        std::fflush(stdout);
        ChildProcess child;
        int code = -1;
        if (!child.Start(ChildProcess::SelfPath(), {"--gtest_filter=" + scenario}) || !child.Wait(600000, code) ||
            code != 0) {
            failed.push_back(scenario);
        }
    }
    std::printf("[==========] %zu scenarios, each in its own process: %zu failed\n", scenarios.size(), failed.size());
    for (const std::string& scenario : failed) std::printf("[  FAILED  ] %s\n", scenario.c_str());
    return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool filtered = HasFilter(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (HostPlatform::ScenariosNeedOwnProcess() && !filtered) return RunEachScenarioInItsOwnProcess();
    return RUN_ALL_TESTS();
}
