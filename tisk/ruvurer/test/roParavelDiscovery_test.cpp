// Senders found on the network: the factory's browse against a real mDNS
// daemon and a real announcement. The test re-runs this program through
// dnssd_harness.sh, which gives it a network namespace of its own with a
// private system bus and avahi-daemon, so nothing reaches the machine's own
// network.
#include "roPresenterRenderersFactory.h"
#include "ruvurer_test_support.h"
#include "zObserverHandler.h"

#include "foundation/fdRunLoop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>


using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A program run beside the test (its output with the test's): its pid, or -1.
pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), ::environ) != 0) pid = -1;
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Inside the harness: a sender announced by avahi-publish becomes one source
// once the document basket is loaded.
void BrowseInsideTheHarness(const std::string& host) {
    zObserverHandler main("main");
    zObserverHandler* saved = zObserverHandler::MainThreadObserverHandler();
    zObserverHandler::SetMainThreadObseverHandler(&main);
    RecordingMethods methods;
    auto* factory = new roPresenterRenderersFactory(&methods);
    const pid_t publisher = spawn({"avahi-publish", "-s", "Desk", "_quor-presenter._tcp", "5901", "v=2"});
    ASSERT_GT(publisher, 0);
    // Nothing is browsed before the basket is loaded.
    const auto idle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < idle) {
        fdRunLoop::Current()->RunFor(0.05, true);
        while (main.ObserveOneMessage() == 0) {}
    }
    EXPECT_TRUE(methods.announced.empty());
    EXPECT_EQ(factory->DocumentBasketLoaded(), 0);
    EXPECT_TRUE(factory->Browsing());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (methods.announced.empty() && std::chrono::steady_clock::now() < deadline) {
        fdRunLoop::Current()->RunFor(0.05, true);
        while (main.ObserveOneMessage() == 0) {}
    }
    kill(publisher, SIGTERM);
    wait_for(publisher);
    ASSERT_EQ(methods.announced.size(), 1u);
    EXPECT_STREQ(methods.announced[0].source.uniqueID, host.substr(0, host.find('.')).c_str());
    EXPECT_STREQ(methods.announced[0].source.localizedDisplayName, "Desk");
    EXPECT_TRUE(methods.announced[0].configuration.AsBool("autoDiscovered", false));
    EXPECT_EQ(factory->DiscoveredVersion(), 2);
    factory->Release();
    zObserverHandler::SetMainThreadObseverHandler(saved);
}

// Outside the harness the test runs itself again inside it.
TEST(ParavelDiscovery, AnnouncedSendersBecomeSources) {
    const std::string host = env("HALVANE_DNSSD_HOST");
    if (!host.empty()) {
        BrowseInsideTheHarness(host);
        return;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const pid_t child = spawn({RUVURER_DNSSD_HARNESS, self, "--gtest_filter=ParavelDiscovery.AnnouncedSendersBecomeSources"});
    ASSERT_GT(child, 0);
    const int status = wait_for(child);
    ASSERT_NE(status, 99) << "the DNS-SD harness could not be set up (avahi-daemon, dbus-daemon and a network "
                             "namespace are needed)";
    EXPECT_EQ(status, 0) << "run the inner test through the harness to see why";
}

} // namespace
