// The companion screen sender and the real program, as a user meets them:
// the sender announces itself on the network, the program finds it, a shot
// of it is made from a bin's "+" popup and goes live, and the programme the
// engine renders shows the sender's screen; the main window starts the
// sender. Each case runs itself again through dnssd_harness.sh, inside a
// network namespace of its own with an mDNS daemon, so the sender's port and
// announcement never meet the machine's own network or another test's.
#include "HalvaneDriver.h"
#include "HalvaneProcess.h"
#include "ScreenPictures.h"

#include "system/SysMachine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::OutputOf;
using halvane_test::ReadText;
using halvane_test::ShellQuote;
using halvane_test::WaitUntil;

const fs::path kCompanion = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" /
                            "Glimmerpost.app" / "Contents" / "Linux" / "Glimmerpost";
const std::string kDoc = "obj:docu:indx:long:1";
// The inner colour of the "+" cell's icon (bin_button_plus.png).
const char kPlusColour[] = "#69707D";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Outside the harness: runs this case of this program again inside it.
// Its exit status, 99 when the harness could not be set up.
int run_inside_harness() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    self[length] = '\0';
    // In a process namespace of its own too: starting the sender ends every
    // earlier copy of its program file, which other tests run beside this one.
    std::vector<std::string> args{"/usr/bin/unshare",
                                  "--pid",
                                  "--fork",
                                  "--mount-proc",
                                  GOMBER_DNSSD_HARNESS,
                                  self,
                                  std::string("--gtest_filter=") + info->test_suite_name() + "." +
                                      info->name()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), ::environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One announcement avahi-browse resolved: "=;interface;IPv4;name;type;domain;host;address;port;txt".
struct Announcement {
    std::string name, host, address, port, txt;
};

std::vector<Announcement> announcements() {
    std::vector<Announcement> found;
    std::istringstream lines(OutputOf("avahi-browse -rpt _quor-presenter._tcp 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ';');)
            fields.push_back(field);
        if (fields.size() >= 10 && fields[0] == "=" && fields[2] == "IPv4")
            found.push_back({fields[3], fields[6], fields[7], fields[8], fields[9]});
    }
    return found;
}

class HalvaneCompanionTest : public testing::Test {
protected:
    // True inside the harness; outside it the case was run there and judged.
    bool Inside() {
        if (!env("HALVANE_DNSSD_HOST").empty()) return true;
        const int status = run_inside_harness();
        EXPECT_NE(status, 99) << "the DNS-SD harness could not be set up (avahi-daemon, dbus-daemon and a "
                                 "network namespace are needed)";
        EXPECT_EQ(status, 0) << "the case failed inside the DNS-SD harness (its output is above)";
        return false;
    }
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_companion_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
    }
    void TearDown() override {
        // Who talks to whom in the namespace when a case failed.
        const std::string sockets = HasFailure() ? OutputOf("ss -tanp 2>&1") : "";
        fApp.Stop();
        for (pid_t& pid : fChildren)
            halvane_test::StopChild(pid, 5000);
        fCompanionScreen.Stop();
        if (fHostsMounted) umount("/etc/hosts");
        if (HasFailure() && !env("HALVANE_DNSSD_HOST").empty()) {
            halvane_test::KeepPictures(fDir);
            std::printf("companion said:\n%s%s\nsockets:\n%s\nprogram traced:\n%s\n",
                        ReadText(fDir / "companion.out").c_str(), ReadText(fDir / "companion.err").c_str(),
                        sockets.c_str(), fApp.TraceText().c_str());
        }
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    // A program of the test's, its output in the test's folder as NAME.out and NAME.err.
    pid_t Spawn(const std::string& name, const std::vector<std::string>& args,
                std::vector<std::pair<std::string, std::string>> environment = {}) {
        std::string command = "exec";
        for (const std::string& a : args)
            command += " " + ShellQuote(a);
        command += " >" + ShellQuote((fDir / (name + ".out")).string()) + " 2>" +
                   ShellQuote((fDir / (name + ".err")).string());
        const pid_t pid = halvane_test::SpawnQuiet({"sh", "-c", command}, {std::move(environment), SIGKILL});
        if (pid > 0) fChildren.push_back(pid);
        return pid;
    }

    // The name the namespace's mDNS daemon answers for, in the hosts file of
    // this process and its children only: the machine's own resolver knows
    // no mDNS names, a user's resolves them through the daemon. Only in a
    // mount table of the namespace's own, never the machine's.
    void ResolveThroughHostsFile(const Announcement& a) {
        ASSERT_NE(OutputOf("readlink /proc/self/ns/mnt"), OutputOf("readlink /proc/1/ns/mnt"))
            << "not in a mount table of its own: the machine's hosts file stays as it is";
        // The name as announced ends in a dot; the hosts file matches names as written.
        std::string host = a.host;
        if (!host.empty() && host.back() == '.') host.pop_back();
        const fs::path hosts = fDir / "hosts";
        std::ofstream(hosts) << ReadText(std::string("/etc/hosts")) << "\n"
                             << a.address << " " << host << " " << host << ".\n";
        ASSERT_EQ(mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0)
            << "cannot bind the hosts file";
        fHostsMounted = true;
        for (const std::string& name : {host, host + "."})
            ASSERT_NE(OutputOf("getent ahostsv4 " + ShellQuote(name)).find(a.address), std::string::npos)
                << name;
    }

    // The first companion announcement, waited for.
    Announcement WaitForAnnouncement() {
        std::vector<Announcement> seen;
        EXPECT_TRUE(WaitUntil([&] { return !(seen = announcements()).empty(); }, 120))
            << "no companion announced itself\n"
            << ReadText(fDir / "companion.err");
        return seen.empty() ? Announcement{} : seen.front();
    }

    std::map<std::string, std::string> Send(const std::string& args) const { return fApp.Send(args); }
    int Count(const std::string& container, const std::string& what) const {
        const std::string n = Send("core cnte " + container + " --param kocl type " + what)["result"];
        return n.empty() ? -1 : std::atoi(n.c_str());
    }
    std::string Layer(int index) const { return kDoc + "/obj:hLay:indx:long:" + std::to_string(index); }
    std::vector<int> ShotsPerLayer() const {
        std::vector<int> counts;
        for (int layer = 1; layer <= 5; ++layer)
            counts.push_back(Count(Layer(layer), "hSht"));
        return counts;
    }

    // A new popup of the program after the action, empty when none came.
    std::string PopupAfter(const std::function<void()>& action) {
        const std::vector<std::string> before = fApp.Windows();
        action();
        return fApp.WaitForNewWindow(before);
    }

    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
    halvane_test::DisplayServer fCompanionScreen;
    std::vector<pid_t> fChildren;
    bool fHostsMounted = false;
    static constexpr const char* kTitle = halvane_test::HalvaneDriver::kMainTitle;
};

// A pattern of four coloured quarters on the sender's own screen; the sender
// announces itself, the program lists it among its sources, the first bin's
// "+" popup adds a shot of it, and once that shot is live the programme the
// engine renders shows each quarter in its colour and place (a picture upside
// down, mirrored or of another screen fails).
TEST_F(HalvaneCompanionTest, AnAnnouncedSendersScreenGoesLiveFromABinsPopup) {
    if (!Inside()) return;
    ASSERT_TRUE(fs::exists(kCompanion)) << kCompanion << " is not built";
    struct Quarter {
        double x, y; // the quarter's middle, as parts of the picture's width and height
        const char* colour;
        int r, g, b;
    };
    const Quarter quarters[] = {{0.25, 0.25, "#E07010", 0xE0, 0x70, 0x10},
                                {0.75, 0.25, "#1060D0", 0x10, 0x60, 0xD0},
                                {0.25, 0.75, "#20A040", 0x20, 0xA0, 0x40},
                                {0.75, 0.75, "#A02080", 0xA0, 0x20, 0x80}};
    ASSERT_EQ(fCompanionScreen.Start({.screen = "1024x768x24"}), "");
    const std::string screen = fCompanionScreen.Name();
    const fs::path pattern = fDir / "pattern.png";
    ASSERT_EQ(std::system(("convert -size 512x384 xc:'" + std::string(quarters[0].colour) + "' xc:'" +
                           quarters[1].colour + "' +append \\( -size 512x384 xc:'" + quarters[2].colour +
                           "' xc:'" + quarters[3].colour + "' +append \\) -append " + pattern.string())
                              .c_str()),
              0);
    // A picture viewer's window over the whole screen (no window manager
    // moves it); it stays, so the server keeps what it shows. A viewer that
    // ended before it showed the picture (a busy machine's display server
    // can keep it waiting too long) is started again.
    std::string drawn;
    for (int viewer = 0; viewer < 3 && drawn != "srgb(224,112,16) srgb(160,32,128)"; ++viewer) {
        const pid_t shown =
            Spawn("pattern", {"display", "-geometry", "+0+0", "-borderwidth", "0", pattern.string()},
                  {{"DISPLAY", screen}});
        ASSERT_GT(shown, 0);
        bool ended = false;
        WaitUntil(
            [&] {
                drawn = OutputOf("DISPLAY=" + screen +
                                 " import -window root -format '%[pixel:p{256,192}] %[pixel:p{768,576}]' "
                                 "info: 2>/dev/null");
                // Reaped here, it is no child of this case's to stop any more.
                ended = waitpid(shown, nullptr, WNOHANG) == shown;
                if (ended)
                    fChildren.erase(std::remove(fChildren.begin(), fChildren.end(), shown), fChildren.end());
                return drawn == "srgb(224,112,16) srgb(160,32,128)" || ended;
            },
            120);
        if (!ended) break;
    }
    ASSERT_EQ(drawn, "srgb(224,112,16) srgb(160,32,128)") << "the pattern is not on the sender's screen";

    // The sender as its user starts it, on its usual port, capturing that screen.
    ASSERT_GT(Spawn("companion", {kCompanion.string(), "--display", screen, "--no-audio"},
                    {{"QT_QPA_PLATFORM", "offscreen"},
                     {"HOME", (fDir / "companion_home").string()},
                     {"XDG_CONFIG_HOME", (fDir / "companion_home").string()}}),
              0);
    const Announcement sender = WaitForAnnouncement();
    ASSERT_FALSE(sender.name.empty());
    EXPECT_EQ(sender.port, "7272");
    EXPECT_EQ(sender.txt, "\"v=2\"");
    ResolveThroughHostsFile(sender);

    ASSERT_EQ(fApp.Start(fDir), "");
    ASSERT_TRUE(WaitUntil(
        [&] { return fApp.TraceText().find("source announced: " + sender.name + " (") != std::string::npos; },
        120))
        << "the program did not find the sender";

    // The first bin's "+" cell: the largest patch of its icon's colour inside the bin.
    const std::string window = fApp.MainWindow();
    const halvane_test::ViewRect bin = fApp.ViewFrame(kTitle, "gxm_gridflow_0");
    ASSERT_FALSE(bin.Empty()) << "the first bin has no frame";
    const int top = fApp.ContentTop(window, kTitle, "main_gui");
    const halvane_test::PictureBox part{bin.left, bin.top + top, bin.right - bin.left + 1,
                                        bin.bottom - bin.top + 1};
    std::vector<halvane_test::PictureBox> plus;
    ASSERT_TRUE(WaitUntil(
        [&] {
            fApp.Shot(window, "bins.png");
            plus = halvane_test::ColourPatches((fDir / "bins.png").string(), kPlusColour, "0", &part);
            return !plus.empty();
        },
        60))
        << "the first bin's \"+\" cell is not drawn";
    const auto cell = *std::max_element(plus.begin(), plus.end(),
                                        [](const auto& a, const auto& b) { return a.w * a.h < b.w * b.h; });
    const std::vector<int> before = ShotsPerLayer();
    const std::string menu =
        PopupAfter([&] { fApp.Click(window, cell.x + cell.w / 2, cell.y + cell.h / 2); });
    ASSERT_FALSE(menu.empty()) << "the \"+\" cell opened no popup";
    fApp.Shot(menu, "add_shot_popup.png");
    // The last item is the sources window; above it, past a separator, the last
    // companion sender found: this one.
    ASSERT_TRUE(fApp.MenuKeys(menu, "Up Up Return")) << "the popup took no keys";
    std::vector<int> after;
    ASSERT_TRUE(WaitUntil(
        [&] {
            after = ShotsPerLayer();
            return after != before;
        },
        60))
        << "the popup made no shot";
    int layer = 0;
    for (int i = 0; i < 5; ++i)
        if (after[i] == before[i] + 1) layer = i + 1;
    ASSERT_GT(layer, 0) << "no layer took one shot more";
    const std::string shot = Layer(layer) + "/obj:hSht:indx:long:" + std::to_string(after[layer - 1]);
    EXPECT_NE(Send("core getd '" + shot + "/prop:pnam'")["result"].find(sender.name), std::string::npos)
        << "the new shot is not the sender's";

    // Into preview, then live.
    ASSERT_EQ(Send("core setd " + Layer(layer) + "/prop:pSht --param data path '" + shot + "'")["status"],
              "0");
    ASSERT_TRUE(
        WaitUntil([&] { return Send("core getd '" + shot + "/prop:prev'")["result"] == "true"; }, 60));
    ASSERT_EQ(Send("Hlvd Gogo " + Layer(layer))["status"], "0");
    ASSERT_TRUE(
        WaitUntil([&] { return Send("core getd '" + shot + "/prop:live'")["result"] == "true"; }, 60));

    // The programme as the engine rendered it, read until the sender's
    // pictures have come (the first frames after the cut show none yet).
    const fs::path programme = fDir / "programme.png";
    std::vector<std::vector<int>> seen(4);
    const auto near = [](const std::vector<int>& got, const Quarter& q) {
        return got.size() == 3 && std::abs(got[0] - q.r) <= 24 && std::abs(got[1] - q.g) <= 24 &&
               std::abs(got[2] - q.b) <= 24;
    };
    const bool shown = WaitUntil(
        [&] {
            fs::remove(programme);
            if (Send("Hlvd SSnp " + kDoc + " --param Toto utf8 '" + programme.string() + "'")["status"] !=
                "0")
                return false;
            std::string format;
            for (const Quarter& q : quarters) {
                const std::string x = std::to_string(q.x), y = std::to_string(q.y);
                format += "%[fx:int(255*p{w*" + x + ",h*" + y + "}.r)] %[fx:int(255*p{w*" + x + ",h*" + y +
                          "}.g)] %[fx:int(255*p{w*" + x + ",h*" + y + "}.b)] ";
            }
            std::istringstream values(
                OutputOf("convert '" + programme.string() + "' -format '" + format + "' info:"));
            bool all = true;
            for (int i = 0; i < 4; ++i) {
                seen[i].assign(3, -1);
                for (int& v : seen[i])
                    values >> v;
                all = all && near(seen[i], quarters[i]);
            }
            return all;
        },
        120);
    std::error_code ignored;
    fs::copy_file(programme, fDir / "programme_seen.png", fs::copy_options::overwrite_existing, ignored);
    fApp.Shot(window, "live_window.png");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(seen[i], quarters[i])) << "quarter " << quarters[i].colour << " shows as "
                                                << seen[i][0] << "," << seen[i][1] << "," << seen[i][2];
    EXPECT_TRUE(shown);
}

// The main window's Live popup starts the sender from the application's
// folder. A copy of it that does not answer is ended first; a program of
// the same name that is not the sender keeps running.
TEST_F(HalvaneCompanionTest, TheMainWindowStartsTheSenderAndEndsOnlyItsOwnCopies) {
    if (!Inside()) return;
    ASSERT_TRUE(fs::exists(kCompanion)) << kCompanion << " is not built";
    // Another program that happens to bear the sender's name.
    fs::create_directories(fDir / "other");
    const fs::path namesake = fDir / "other" / "Glimmerpost";
    fs::copy_file("/bin/sleep", namesake);
    const pid_t other = Spawn("namesake", {namesake.string(), "600"});
    // A copy of the sender that answers nobody on the usual port: it serves elsewhere.
    const pid_t stale =
        Spawn("stale", {kCompanion.string(), "--port", "0", "--display", ":none", "--no-audio"},
              {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_GT(other, 0);
    ASSERT_GT(stale, 0);
    ASSERT_TRUE(
        WaitUntil([&] { return ReadText(fDir / "stale.out").find("listening") != std::string::npos; }, 60))
        << ReadText(fDir / "stale.err");
    ASSERT_TRUE(WaitUntil(
        [&] { return OutputOf("cat /proc/" + std::to_string(other) + "/comm") == "Glimmerpost\n"; }, 60));
    ASSERT_FALSE(halvane_test::CanConnectLoopback(7272));

    ASSERT_EQ(fApp.Start(fDir), "");
    // The Live button's last item starts the sender.
    std::string menu;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !(menu = PopupAfter([&] {
                         fApp.ClickView(kTitle, "main_gui", "main_window_hdr_btn_live");
                     })).empty();
        },
        120))
        << "the Live button opened no popup";
    fApp.Shot(menu, "live_popup.png");
    ASSERT_TRUE(fApp.MenuKeys(menu, "Up Return")) << "the popup took no keys";

    // The sender's control window comes on the program's screen, and it serves the usual port.
    EXPECT_FALSE(fApp.Window("^Glimmerpost$").empty()) << "the sender's window did not show";
    EXPECT_TRUE(WaitUntil([&] { return halvane_test::CanConnectLoopback(7272); }, 60))
        << "nothing serves the sender's port";
    fApp.Shot("root", "sender_started.png");
    // The stale copy was asked to end; the namesake still runs.
    int status = 0;
    pid_t ended = 0;
    EXPECT_TRUE(WaitUntil([&] { return (ended = waitpid(stale, &status, WNOHANG)) == stale; }, 60))
        << "the stale copy still runs";
    if (ended == stale) {
        EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) << status;
        std::erase(fChildren, stale);
    }
    EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "a program that is not the sender was ended";
    // The started sender is this test's to end.
    const std::vector<int> started = hsys::ProcessesOfProgram(kCompanion.c_str());
    EXPECT_EQ(started.size(), 1u);
    for (int pid : started)
        kill(pid, SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return hsys::ProcessesOfProgram(kCompanion.c_str()).empty(); }, 60));
}

} // namespace
