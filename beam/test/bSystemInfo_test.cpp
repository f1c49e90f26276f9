// Machine facts, process measures, running commands and opening addresses.
#include <gtest/gtest.h>

#include "bLauncher.h"
#include "HalvaneProcess.h"
#include "bCPUTime.h"
#include "bSystemInfo.h"
#include "bSystemMemory.h"
#include "system/SysMachine.h"
#include "zString.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SystemInfoTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/bsysinfo_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    fs::path dir;
};

TEST_F(SystemInfoTest, MACAddressOfTheLastPhysicalEthernetInterface) {
    struct Iface {
        const char* name;
        bool device;
        const char* type;
        const char* address;
    } ifaces[] = {
        {"eth0", true, "1\n", "00:11:22:AA:bb:cc\n"},
        {"lo", false, "772\n", "00:00:00:00:00:00\n"},
        {"docker0", false, "1\n", "02:42:ac:11:00:01\n"}, // a bridge: no device behind it
        {"enp3s0", true, "1\n", "de:ad:be:ef:00:01\n"},
        {"wwan0", true, "519\n", "12:34:56:78:9a:bc\n"}, // not Ethernet
        {"zz0", true, "1\n", "00:00:00:00:00:00\n"},     // no address
    };
    const fs::path net = dir / "net";
    char mac[13];
    fs::create_directories(net);
    EXPECT_FALSE(hsys::ReadMACAddress(net.c_str(), mac));
    EXPECT_FALSE(hsys::ReadMACAddress((dir / "none").c_str(), mac));
    for (const Iface& i : ifaces) {
        write(net / i.name / "type", i.type);
        write(net / i.name / "address", i.address);
        if (i.device) fs::create_directories(net / i.name / "device");
    }
    ASSERT_TRUE(hsys::ReadMACAddress(net.c_str(), mac));
    EXPECT_STREQ(mac, "001122aabbcc"); // eth0 comes after enp3s0 by name
    fs::remove_all(net / "eth0");
    ASSERT_TRUE(hsys::ReadMACAddress(net.c_str(), mac));
    EXPECT_STREQ(mac, "deadbeef0001");

    // This machine's answer has one of the two forms.
    const std::string real = bSystemInfo::GetHardwareMACAddress();
    EXPECT_TRUE(real == "no-mac-addr" ||
                (real.size() == 12 && real.find_first_not_of("0123456789abcdef") == std::string::npos))
        << real;
    bSystemInfo::Shutdown();
    EXPECT_EQ(std::string(bSystemInfo::GetHardwareMACAddress()), real);
}

TEST_F(SystemInfoTest, ProcessorTicksFromProcStat) {
    struct Case {
        const char* text;
        bool ok;
        unsigned long long user, system, idle;
    } cases[] = {
        {"cpu  10 2 30 400 5 6 7 8 0 0\ncpu0 1 1 1 1\n", true, 10, 2 + 30 + 6 + 7 + 8, 405},
        {"intr 1 2\ncpu  1 2 3 4\n", true, 1, 5, 4},
        {"cpu0 1 2 3 4\n", false, 0, 0, 0},
        {"cpu  1 2\n", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        hsys::CpuTicks t;
        ASSERT_EQ(hsys::ParseCpuTicks(c.text, &t), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(t.user, c.user);
        EXPECT_EQ(t.systemNice, c.system);
        EXPECT_EQ(t.idle, c.idle);
    }
}

TEST_F(SystemInfoTest, LoadSinceBootThenBetweenCalls) {
    std::unique_ptr<bCPUTime> cpu(bSystemInfo::CreateTimeObject());
    EXPECT_EQ(cpu->GetLoadPercentage(nullptr), -22);
    hsys::CpuTicks before;
    ASSERT_TRUE(hsys::ReadCpuTicks(&before));
    float sinceBoot = -1;
    ASSERT_EQ(cpu->GetLoadPercentage(&sinceBoot), 0);
    const double expected = 100.0 * double(before.user + before.systemNice) /
                            double(before.user + before.systemNice + before.idle);
    EXPECT_NEAR(sinceBoot, expected, 1.0);
    // Keep one processor busy until the kernel has counted some of it.
    hsys::CpuTicks now = before;
    volatile unsigned long long spin = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (now.user + now.systemNice < before.user + before.systemNice + 20 &&
           std::chrono::steady_clock::now() < limit) {
        for (int i = 0; i < 1000000; ++i)
            spin = spin + 1;
        hsys::ReadCpuTicks(&now);
    }
    float between = -1;
    ASSERT_EQ(cpu->GetLoadPercentage(&between), 0);
    EXPECT_GT(between, 0.0f);
    EXPECT_LE(between, 100.0f);
}

double process_seconds_from_proc() {
    return halvane_test::ProcessCPUSeconds(getpid());
}

TEST_F(SystemInfoTest, ProcessShareFollowsTheKernelsAccountOfThisProcess) {
    std::unique_ptr<bCPUTime> cpu(bSystemInfo::CreateProcessTimeObject());
    EXPECT_EQ(cpu->GetLoadPercentage(nullptr), -22);
    float ignored = -1;
    ASSERT_EQ(cpu->GetLoadPercentage(&ignored), 0);
    const double cpuBefore = process_seconds_from_proc();
    const auto wallBefore = std::chrono::steady_clock::now();
    // Keep one thread busy until the kernel has counted half a second of it.
    volatile unsigned long long spin = 0;
    while (process_seconds_from_proc() < cpuBefore + 0.5)
        for (int i = 0; i < 1000000; ++i)
            spin = spin + 1;
    float share = -1;
    ASSERT_EQ(cpu->GetLoadPercentage(&share), 0);
    const double cpuSeconds = process_seconds_from_proc() - cpuBefore;
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const double expected = 100.0 * cpuSeconds / (wallSeconds * double(processors));
    // The kernel counts in ticks of 10 ms: a few of them either way.
    EXPECT_NEAR(share, expected, std::max(1.0, expected * 0.1))
        << cpuSeconds << " s of " << wallSeconds << " s";
    EXPECT_GT(share, 0.0f);
    EXPECT_LE(share, 100.0f);
    // Not the machine's load: a process that rests right after shows little.
    float resting = -1;
    ASSERT_EQ(cpu->GetLoadPercentage(&resting), 0);
    EXPECT_LT(resting, 100.0f);
}

TEST(ProcessShare, SharesOfTheMeasuredTimes) {
    const struct {
        long long cpu, wall;
        int processors;
        float share;
    } cases[] = {
        {500, 1000, 1, 50.0f},                          // half of one processor
        {1000, 1000, 4, 25.0f},                         // one of four processors busy
        {8000, 1000, 4, 100.0f},                        // more than the machine has is counted as all of it
        {100, 0, 2, 0.0f},                              // no time passed: nothing measured
        {0, 1000, 2, 0.0f},      {500, 1000, 0, 50.0f}, // no processors reported: one
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(bProcessCPUTime::Share(c.cpu, c.wall, c.processors), c.share)
            << c.cpu << " ns of " << c.wall << " ns on " << c.processors;
}

TEST_F(SystemInfoTest, ProcessMemoryFollowsTheVirtualSize) {
    std::unique_ptr<bSystemMemory> memory(bSystemInfo::CreateMemoryObject());
    float total = 0, active = 0, percent = 0;
    EXPECT_EQ(memory->GetTotalAllowedProcessMemory(&total), 0);
    EXPECT_EQ(total, 3780000000.0f);
    ASSERT_EQ(memory->GetActiveProcessMemory(&active), 0);
    EXPECT_GT(active, 0.0f);
    // 512 MB reserved and not touched grows the virtual size, not the resident one.
    void* block = std::malloc(size_t(512) << 20);
    ASSERT_NE(block, nullptr);
    float grown = 0;
    ASSERT_EQ(memory->GetActiveProcessMemory(&grown), 0);
    EXPECT_GE(double(grown) - double(active), 500.0 * 1024 * 1024);
    ASSERT_EQ(memory->GetProcessMemoryUsagePercentage(&percent), 0);
    EXPECT_NEAR(percent, grown / total * 100.0f, 1.0f);
    std::free(block);
}

TEST_F(SystemInfoTest, PerformanceRatingAndFrequency) {
    struct Case {
        double mhz;
        int processors;
        bool vector;
        int rating;
    } cases[] = {{2400, 8, true, 4}, {1001, 2, true, 4}, {1000, 8, true, 3}, {2400, 1, true, 3},
                 {667, 1, true, 3},  {666, 4, true, 2},  {0, 1, true, 2},    {3000, 16, false, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(bSystemInfo::PerformanceFor(c.mhz, c.processors, c.vector), c.rating)
            << c.mhz << " " << c.processors;
    const int real = bSystemInfo::GetPerformance();
    EXPECT_GE(real, 1);
    EXPECT_LE(real, 4);
    // Where the kernel tells a frequency the answer is it in whole MHz.
    int mhz = 77;
    const double known = hsys::CpuMaxMHz();
    if (known >= 0.5) {
        EXPECT_EQ(bSystemInfo::GetCPUMhz(&mhz), 0);
        EXPECT_EQ(mhz, std::lround(known));
        EXPECT_GT(mhz, 0);
    } else {
        EXPECT_EQ(bSystemInfo::GetCPUMhz(&mhz), -28);
        EXPECT_EQ(mhz, 0);
    }
    EXPECT_EQ(bSystemInfo::GetCPUMhz(nullptr), known >= 0.5 ? 0 : -28);
    zString a, b;
    bSystemInfo::GenerateUniqueID(a);
    bSystemInfo::GenerateUniqueID(b);
    EXPECT_EQ(a.Length(), 36u);
    EXPECT_NE(a, b);
}

TEST_F(SystemInfoTest, CommandsRunWithoutAShell) {
    struct Case {
        std::vector<std::string> argv;
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {{"printf", "a\\nb\\n"}, 0, {"a", "b"}},
        {{"printf", "no line feed"}, 0, {"no line feed"}},
        {{"true"}, 0, {}},
        {{"sh", "-c", "exit 3"}, 3, {}},
        {{"echo", "$(id); rm -rf /nothing"}, 0, {"$(id); rm -rf /nothing"}},
        {{"halvane-no-such-tool-anywhere"}, -1, {}},
        {{"printf", "%s", std::string(100000, 'L')}, 0, {std::string(100000, 'L')}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv;
        for (const std::string& a : c.argv)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        std::vector<std::string> got;
        EXPECT_EQ(hsys::RunCommandLines(argv.data(), [&](const char* line) { got.emplace_back(line); }),
                  c.status)
            << c.argv[0];
        EXPECT_EQ(got, c.lines) << c.argv[0];
    }
}

// A handler for a URL scheme of our own, registered the freedesktop way in
// folders of the test, so that xdg-open delivers the address to it.
TEST_F(SystemInfoTest, LauncherOpensThroughTheDesktopAndStartsPrograms) {
    const fs::path data = dir / "data", config = dir / "config", opened = dir / "opened.txt";
    write(dir / "handler.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    fs::permissions(dir / "handler.sh", fs::perms::owner_all);
    write(data / "applications" / "halvane-test.desktop",
          "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + (dir / "handler.sh").string() +
              " %u\nMimeType=x-scheme-handler/halvanetest;text/plain;inode/directory;\n");
    write(config / "mimeapps.list",
          "[Default Applications]\nx-scheme-handler/halvanetest=halvane-test.desktop\n"
          "text/plain=halvane-test.desktop\ninode/directory=halvane-test.desktop\n");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The system's data folders hold the MIME database that names a file's type.
    setenv("XDG_DATA_DIRS", (data.string() + ":/usr/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("DISPLAY", ":77", 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    ASSERT_EQ(system("command -v xdg-open >/dev/null"), 0) << "xdg-open (xdg-utils) is needed";
    const std::string url = "halvanetest://show?a=1&b=2;$(touch " + (dir / "pwned").string() + ")";
    EXPECT_EQ(bLauncher::OpenURL(url.c_str()), 0);
    // The handler's lines, once it has written n of them.
    auto handled = [&](size_t n) {
        std::vector<std::string> lines;
        for (int i = 0; i < 6000; ++i) {
            lines.clear();
            std::ifstream in(opened);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= n) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    };
    ASSERT_EQ(handled(1).size(), 1u);
    EXPECT_EQ(handled(1)[0], url);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    const fs::path notes = dir / "my notes.txt";
    write(notes, "some words\n");
    EXPECT_EQ(bLauncher::OpenPath(notes.c_str()), 0);
    EXPECT_EQ(bLauncher::RevealPath(notes.c_str()), 0);
    EXPECT_EQ(bLauncher::OpenApp(notes.c_str(), 2, nullptr), 0); // not a program: opened as a document
    const auto lines = handled(4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], notes.string());
    EXPECT_EQ(lines[2], dir.string());
    EXPECT_EQ(lines[3], notes.string());
    EXPECT_EQ(bLauncher::OpenURL("nohandler-scheme://x"), -1);
    EXPECT_EQ(bLauncher::OpenPath((dir / "missing").c_str()), -1);
    EXPECT_EQ(bLauncher::RevealPath((dir / "missing").c_str()), -1);
    EXPECT_EQ(bLauncher::OpenApp((dir / "missing").c_str(), 0, nullptr), -1);

    // A program started with arguments, then asked to quit by its name.
    const fs::path probe = dir / "hvprobe_sleep";
    fs::copy_file("/bin/sleep", probe);
    const fs::path marker = dir / "started";
    EXPECT_EQ(bLauncher::OpenAppWithArguments("/bin/sh", {"-c", "touch '" + marker.string() + "'"}, 0), 0);
    EXPECT_EQ(bLauncher::OpenAppWithArguments(probe.c_str(), {"300"}, 0), 0);
    EXPECT_EQ(bLauncher::OpenAppWithArguments((dir / "none").c_str(), {}, 0), -1);
    auto running = [&] {
        return std::system(
                   ("pgrep -x -u " + std::to_string(getuid()) + " hvprobe_sleep >/dev/null").c_str()) == 0;
    };
    for (int i = 0; i < 6000 && !(running() && fs::exists(marker)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker));
    ASSERT_TRUE(running());
    bLauncher::CloseApp("hvprobe_sleep");
    for (int i = 0; i < 6000 && running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(running());
}

} // namespace

namespace {

// Ending a program by its file: its processes end, started by its path or
// through a link to it, and a program of the same name in another folder
// (another installation, another user's build) keeps running.
TEST(LauncherCloseProgram, EndsOnlyTheProgramAtThatPath) {
    char tmpl[] = "/tmp/hv_closeprog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "ours");
    fs::create_directories(dir / "other");
    const fs::path ours = dir / "ours" / "hvprobe_named";
    const fs::path other = dir / "other" / "hvprobe_named";
    fs::copy_file("/bin/sleep", ours);
    fs::copy_file("/bin/sleep", other);
    fs::create_symlink(ours, dir / "link");
    pid_t direct = halvane_test::SpawnQuiet({ours.string(), "300"});
    pid_t linked = halvane_test::SpawnQuiet({(dir / "link").string(), "300"});
    pid_t stranger = halvane_test::SpawnQuiet({other.string(), "300"});
    ASSERT_GT(direct, 0);
    ASSERT_GT(linked, 0);
    ASSERT_GT(stranger, 0);
    // Each runs its program once exec is done.
    auto runs = [](pid_t pid, const fs::path& program) {
        std::error_code ignored;
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) == program;
    };
    for (int i = 0; i < 6000 && !(runs(direct, ours) && runs(linked, ours) && runs(stranger, other)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<int> found = hsys::ProcessesOfProgram((dir / "link").c_str());
    std::sort(found.begin(), found.end());
    std::vector<int> expected{int(direct), int(linked)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    EXPECT_TRUE(bLauncher::CloseProgram(ours.c_str(), 60.0));
    int status = 0;
    EXPECT_EQ(waitpid(direct, &status, 0), direct);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(waitpid(linked, &status, 0), linked);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(waitpid(stranger, &status, WNOHANG), 0) << "the other program of that name was ended";
    EXPECT_TRUE(hsys::ProcessesOfProgram(ours.c_str()).empty());
    EXPECT_EQ(hsys::ProcessesOfProgram(other.c_str()), std::vector<int>{int(stranger)});
    // Nothing runs it now, and a missing file names no program.
    EXPECT_TRUE(bLauncher::CloseProgram(ours.c_str(), 0.0));
    EXPECT_TRUE(hsys::ProcessesOfProgram((dir / "missing").c_str()).empty());
    EXPECT_TRUE(hsys::ProcessesOfProgram("").empty());
    halvane_test::StopChild(stranger);
    fs::remove_all(dir);
}

TEST(SystemInfoMinimum, EngineVerdictsGiveTheirReasons) {
    const struct {
        int engine;
        const char* key;
    } cases[] = {{0, nullptr},
                 {-55, "startup_no_videocard_qe"},
                 {-54, "startup_nooglfeat"},
                 {-53, "startup_nooglfeat"},
                 {-50, "startup_nooglfeat"},
                 {-51, "startup_no_qe"},
                 {-52, nullptr},
                 {-2001, nullptr}};
    for (const auto& c : cases) {
        const char* key = "unset";
        EXPECT_EQ(bSystemInfo::MinimumVerdict(c.engine, &key), c.engine) << c.engine;
        EXPECT_STREQ(key, c.key) << c.engine;
    }
}

TEST(SystemInfoMinimum, MesaMeetsTheMinimumAndLeavesTheMessageAlone) {
    zString message("untouched");
    EXPECT_EQ(bSystemInfo::MeetsMinimum(message, zString(), nullptr), 0);
    EXPECT_STREQ(message.Str(), "untouched");
}

} // namespace
