// One case that starts the program that makes a sanitizer report on purpose and waits for its
// end: the sanitized builds' check of the test support runs it as a test program of its own and
// reads its result. HALVANE_PROBE_MODE is the probe's argument; HALVANE_PROBE_EXPECTS_ALLOCATION
// set, the case says that it expects the allocator's warning (as out-of-memory cases do).
#include "FreshProcess.h"
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

TEST(SanitizerReportCase, StartsTheProbe) {
    const std::string probe = std::string(HALVANE_BINARY_DIR) + "/bin/sanitizer_report_probe";
    const char* mode = std::getenv("HALVANE_PROBE_MODE");
    if (std::getenv("HALVANE_PROBE_EXPECTS_ALLOCATION")) LetSanitizerAllocatorsReturnNull();
    const pid_t started = halvane_test::SpawnQuiet({probe, mode ? mode : ""});
    ASSERT_GT(started, 0);
    int status = 0;
    ASSERT_EQ(waitpid(started, &status, 0), started);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 127) << probe << " did not run: " << status;
}
