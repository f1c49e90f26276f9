// Built into every test program of the sanitized builds. An undefined-behaviour report ends the
// program, so a test that meets one fails instead of passing with the report in its output; and a
// report that a program the test started wrote to its file fails the case it was found after.
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char kUndefinedBehaviourOptions[] = "halt_on_error=1:print_stacktrace=1";

// Fails the running case (or the suite, or the whole run, between cases) with every report the
// programs it started wrote since the last look.
void FailOnChildReports() {
    for (const std::string& report : halvane_test::NewChildSanitizerReports())
        ADD_FAILURE() << "a program this test started wrote a sanitizer report, " << report;
}

// Looks after each case, after a suite (programs its set-up started end in its tear-down) and
// after the environments' tear-down. Appended after GoogleTest's printer, it is told of a case's
// end first, so a failure it adds still counts for the case.
class ChildReportWatch : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        FailOnChildReports();
        halvane_test::ExpectAllocationFailureWarnings(false);
    }
    void OnTestSuiteEnd(const testing::TestSuite&) override { FailOnChildReports(); }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest&) override { FailOnChildReports(); }
};

// Programs a test starts (the application, its helpers) inherit the same rule and send their
// reports to files; set before any thread starts.
struct InheritedOptions {
    InheritedOptions() {
        setenv("UBSAN_OPTIONS", kUndefinedBehaviourOptions, 0);
        halvane_test::SendChildSanitizerReportsToFiles();
        testing::UnitTest::GetInstance()->listeners().Append(new ChildReportWatch);
    }
} inherited;

} // namespace

extern "C" const char* __ubsan_default_options() {
    return kUndefinedBehaviourOptions;
}
