#include "HelvoryTestSupport.h"

#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The program as the main application starts it: from its folder inside the
// application's resources, with no arguments, here without a display.
TEST(HelvoryProgram, StartsFromTheApplicationsResourcesShowsItsWindowAndEndsOnRequest) {
    const fs::path program = HELVORY_PROGRAM;
    ASSERT_TRUE(fs::is_regular_file(program)) << program;
    EXPECT_EQ(program.parent_path().filename(), "Linux");
    EXPECT_EQ(program.parent_path().parent_path().parent_path().filename(), "Helvory.app");
    EXPECT_EQ(program.parent_path().parent_path().parent_path().parent_path().filename(), "Resources");
    EXPECT_EQ(program.parent_path().parent_path().parent_path().parent_path().parent_path().filename(),
              "Contents");

    helvorytest::Sandbox sandbox;
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string output;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (output.find("ready; reports are sent to") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(err[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, size_t(n));
    }
    EXPECT_NE(output.find("ready; reports are sent to https://"), std::string::npos) << output;
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(err[0]);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
