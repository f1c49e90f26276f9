// The test support of the sanitized builds finds the reports of the programs a test starts, which
// write them to files: a report fails the case it was found after, and one that the user's
// suppressions leave out writes nothing. The case that starts the reporting program is a test
// program of its own (SanitizerReportCase.cpp), whose result is read. Built in the sanitized
// builds only.
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr const char* kOptions = "TSAN_OPTIONS";
constexpr const char* kReport = "WARNING: ThreadSanitizer: data race";
constexpr const char* kSuppression = "race:probe_race";
#else
constexpr const char* kOptions = "LSAN_OPTIONS";
constexpr const char* kReport = "ERROR: LeakSanitizer: detected memory leaks";
constexpr const char* kSuppression = "leak:probe_leak";
#endif

// The program of the one case that starts the probe, the settings before it; its output.
std::string RunProbeCase(const std::string& settings, int& status) {
    // A folder of reports of its own, apart from this run's.
    return halvane_test::OutputOf("HALVANE_CHILD_REPORTS= " + settings + " '" + HALVANE_BINARY_DIR +
                                      "/bin/sanitizer_report_case' 2>&1",
                                  &status);
}

TEST(ChildSanitizerReports, AReportFailsTheCaseAndASuppressedOneDoesNot) {
    int status = -1;
    const std::string reported = RunProbeCase("", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << reported;
    EXPECT_NE(reported.find("[  FAILED  ] SanitizerReportCase.StartsTheProbe"), std::string::npos)
        << reported;
    EXPECT_NE(reported.find("a program this test started wrote a sanitizer report"), std::string::npos)
        << reported;
    EXPECT_NE(reported.find(kReport), std::string::npos) << "the report's first lines\n" << reported;
    EXPECT_NE(reported.find("report.sanitizer_report_probe."), std::string::npos)
        << "the file is named after the program\n"
        << reported;
    // The folder of the run's reports, kept for a reader, goes.
    const std::string before = "wrote a sanitizer report, ";
    const size_t from = reported.find(before), to = reported.find("/report.sanitizer_report_probe.");
    if (from != std::string::npos && to != std::string::npos && to > from) {
        std::error_code ignored;
        std::filesystem::remove_all(reported.substr(from + before.size(), to - from - before.size()),
                                    ignored);
    }

    char tmpl[] = "/tmp/child_reports_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string suppressions = std::string(tmpl) + "/probe.supp";
    std::ofstream(suppressions) << kSuppression << "\n";
    const std::string suppressed = RunProbeCase(
        std::string(kOptions) + "=\"$" + kOptions + ":suppressions=" + suppressions + "\"", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << suppressed;
    EXPECT_NE(suppressed.find("[  PASSED  ] 1 test"), std::string::npos) << suppressed;
    std::remove(suppressions.c_str());
    rmdir(tmpl);
}

#if !defined(__SANITIZE_THREAD__)
// The allocator's warning that it answered null, as a case that provokes it was told, is no report
// there; anywhere else it is one, and a real report beside it still fails the case.
TEST(ChildSanitizerReports, AnExpectedAllocationWarningAloneIsNoReport) {
    const std::string nullAllocator =
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=1024\" ";
    struct Case {
        const char* what;
        std::string settings;
        bool passes;
        const char* shown; // in the failure's excerpt
    };
    const Case cases[] = {
        {"expected, alone", "HALVANE_PROBE_MODE=allocate HALVANE_PROBE_EXPECTS_ALLOCATION=1", true, ""},
        {"not expected", nullAllocator + "HALVANE_PROBE_MODE=allocate", false, "failed to allocate"},
        {"expected, with a leak", "HALVANE_PROBE_MODE=allocate-and-leak HALVANE_PROBE_EXPECTS_ALLOCATION=1",
         false, kReport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        const std::string output = RunProbeCase(c.settings, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (c.passes ? 0 : 1)) << status << "\n"
                                                                                    << output;
        if (!c.passes) EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        // A failing run keeps its reports where its message points.
        const std::string before = "wrote a sanitizer report, ";
        const size_t from = output.find(before), to = output.find("/report.sanitizer_report_probe.");
        if (from != std::string::npos && to != std::string::npos && to > from) {
            std::error_code ignored;
            std::filesystem::remove_all(output.substr(from + before.size(), to - from - before.size()),
                                        ignored);
        }
    }
}
#endif

} // namespace
