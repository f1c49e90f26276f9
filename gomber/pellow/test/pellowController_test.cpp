// The program's start-up and end as a user meets them: the second-copy
// warning answered on the X server with the keyboard, the DNS-SD
// announcement seen by avahi-browse and withdrawn on quit, a fault report
// written when the program dies of a fault signal, and the controller's
// small decisions.
#include "gnController.h"
#include "pellow_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <X11/Xatom.h>

using namespace pellowtest;

namespace {

namespace fs = std::filesystem;

// A TCP listener on an ephemeral loopback port (IPv4 or IPv6).
struct Listener {
    explicit Listener(int family) {
        fd = socket(family, SOCK_STREAM, 0);
        if (family == AF_INET) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            listen(fd, 1);
            socklen_t len = sizeof a;
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            port = ntohs(a.sin_port);
        } else {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            listen(fd, 1);
            socklen_t len = sizeof a;
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            port = ntohs(a.sin6_port);
        }
    }
    ~Listener() { close(fd); }
    int fd = -1;
    int port = 0;
};

// Glimmerpost started with the arguments, its output in files of a
// private folder.
class Program {
public:
    Program(const std::vector<std::string>& args, bool withX) {
        char dir[] = "/tmp/pellow_ctl_XXXXXX";
        if (mkdtemp(dir)) fDir = dir;
        fPid = fork();
        if (fPid == 0) {
            freopen((fDir + "/out").c_str(), "w", stdout);
            freopen((fDir + "/err").c_str(), "w", stderr);
            // The test runner may ask for the off-screen platform: a window
            // the test drives needs the X server.
            if (withX) {
                setenv("DISPLAY", DisplayName().c_str(), 1);
                setenv("QT_QPA_PLATFORM", "xcb", 1);
            } else {
                unsetenv("DISPLAY");
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            }
            std::vector<char*> argv{const_cast<char*>("Glimmerpost")};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(PELLOW_GLIMMERPOST, argv.data());
            _exit(127);
        }
    }
    ~Program() {
        if (fPid > 0 && !fEnded) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        if (!fDir.empty()) fs::remove_all(fDir);
    }
    // Waits (up to a limit) for the text in the program's output.
    bool WaitForOutput(const char* text) {
        for (int i = 0; i < 200; ++i) {
            if (Out().find(text) != std::string::npos) return true;
            if (Ended()) return Out().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool Ended() {
        if (fEnded) return true;
        if (waitpid(fPid, &fStatus, WNOHANG) == fPid) fEnded = true;
        return fEnded;
    }
    // The wait status once it ended (within a limit), else -1.
    int WaitEnd() {
        for (int i = 0; i < 200 && !Ended(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fEnded ? fStatus : -1;
    }
    std::string Out() { return slurp(fDir + "/out"); }
    std::string Err() { return slurp(fDir + "/err"); }
    pid_t Pid() const { return fPid; }
    const std::string& Dir() const { return fDir; }

private:
    std::string fDir;
    pid_t fPid = -1;
    int fStatus = 0;
    bool fEnded = false;
};

TEST(PellowController, Decisions) {
    const struct {
        bool installed, compatible, installer;
        const char* key;
        bool enabled;
    } items[] = {
        {true, true, false, "gn_audio_state_2", false},  {true, true, true, "gn_audio_state_2", false},
        {true, false, false, "gn_audio_state_1", true},  {false, true, true, "gn_audio_state_4", true},
        {false, true, false, "gn_audio_state_3", false},
    };
    for (const auto& c : items) {
        bool enabled = !c.enabled;
        EXPECT_STREQ(gnController::DriverMenuState(c.installed, c.compatible, c.installer, &enabled), c.key);
        EXPECT_EQ(enabled, c.enabled) << c.key;
    }

    EXPECT_EQ(gnController::DisplayTitle(0, nullptr), "Display #1");
    EXPECT_EQ(gnController::DisplayTitle(2, ""), "Display #3");
    EXPECT_EQ(gnController::DisplayTitle(1, "Display"), "Display #2");
    EXPECT_EQ(gnController::DisplayTitle(0, "DELL U2415"), "DELL U2415");

    // Installer packages: a folder of that name does not count; the first name wins.
    char dir[] = "/tmp/pellow_pkg_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    EXPECT_EQ(gnController::InstallerIn(folder), "");
    EXPECT_EQ(gnController::InstallerIn(""), "");
    fs::create_directory(folder + "/OrvelleAudio.pkg");
    EXPECT_EQ(gnController::InstallerIn(folder), "");
    std::ofstream(folder + "/AudioDriverForGlimmerpost.pkg") << "x";
    EXPECT_EQ(gnController::InstallerIn(folder), folder + "/AudioDriverForGlimmerpost.pkg");
    fs::remove(folder + "/OrvelleAudio.pkg");
    std::ofstream(folder + "/OrvelleAudio.pkg") << "x";
    EXPECT_EQ(gnController::InstallerIn(folder), folder + "/OrvelleAudio.pkg");
    fs::remove_all(folder);
}

TEST(PellowController, SeesListenersOfBothFamilies) {
    for (int family : {AF_INET, AF_INET6}) {
        int port = 0;
        {
            Listener listener(family);
            ASSERT_GT(listener.port, 0);
            port = listener.port;
            EXPECT_TRUE(gnController::PortHasListener(port)) << family;
        }
        EXPECT_FALSE(gnController::PortHasListener(port)) << family;
    }
}

// The warning shown when the port is taken, answered with the keyboard on
// the X server: the default button quits before anything is served;
// Escape (the other button) goes on without the port.
TEST(PellowController, SecondCopyWarning) {
    ASSERT_FALSE(DisplayName().empty());
    const std::string xdo = "DISPLAY=" + DisplayName() + " xdotool ";
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        Listener taken(AF_INET);
        Program program({"--port", std::to_string(taken.port), "--display", DisplayName(), "--no-audio"},
                        true);
        std::string window;
        for (int i = 0; i < 200 && window.empty() && !program.Ended(); ++i) {
            // The first shown window with a title: the server's own full-screen one has none.
            window = run("export DISPLAY=" + DisplayName() +
                         "; for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do"
                         " [ -n \"$(xdotool getwindowname $w)\" ] && echo $w && break; done");
            if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(window.empty()) << "no warning window; " << program.Err();
        window.erase(window.find_last_not_of("\n") + 1);
        run(xdo + "windowfocus --sync " + window + " key " + key);
        if (std::string(key) == "Return") {
            const int status = program.WaitEnd();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(program.Out().find("listening"), std::string::npos);
        } else {
            for (int i = 0; i < 100 && program.Err().find("cannot listen") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_NE(program.Err().find("cannot listen on port"), std::string::npos) << program.Err();
            EXPECT_FALSE(program.Ended());
            kill(program.Pid(), SIGTERM);
            const int status = program.WaitEnd();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
}

TEST(PellowController, FaultReportOnASignal) {
    ASSERT_FALSE(DisplayName().empty());
    // An address-sanitized program keeps the crash signal for its sanitizer unless told
    // otherwise; the programs started here read the option from the environment.
    std::string options = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (options + ":handle_segv=0").c_str(), 1);
    char dir[] = "/tmp/pellow_crash_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string report = std::string(dir) + "/report.xml";
    {
        Program program({"--port", "0", "--display", DisplayName(), "--no-audio", "--crash-report", report},
                        false);
        ASSERT_TRUE(program.WaitForOutput("listening on port")) << program.Err();
        kill(program.Pid(), SIGSEGV);
        const int status = program.WaitEnd();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
        // The handler may have stopped a thread inside the allocator: it allocates nothing
        // and formats nothing itself (the thread sanitizer names any call that is unsafe there).
        EXPECT_EQ(program.Err().find("signal-unsafe"), std::string::npos) << program.Err();
    }
    const std::string text = slurp(report);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<debugreport error=\"seg fault\"", 0),
              0u)
        << text;
    EXPECT_NE(text.find("<meta platform=\"Linux\""), std::string::npos);
    EXPECT_NE(text.find("current=\"true\">\n\t\t<frame pc=\"0x"), std::string::npos) << text;
    EXPECT_EQ(text.size() - text.rfind("\t</thread>\n</debugreport>"), 25u) << text;
    fs::remove_all(dir);

    // Without the option nothing is written and the signal ends the program as before.
    Program plain({"--port", "0", "--display", DisplayName(), "--no-audio"}, false);
    ASSERT_TRUE(plain.WaitForOutput("listening on port"));
    kill(plain.Pid(), SIGSEGV);
    const int status = plain.WaitEnd();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
}

} // namespace

namespace {

// Inside a private network namespace with its own mDNS daemon: the program
// announces itself as a companion sender with "v=2" on the port it serves,
// and the announcement goes when it is asked to quit.
const char kAnnouncement[] = R"SH(
dir=$HALVANE_DNSSD_DIR
unset DISPLAY
"$1" --port 0 --display :none --no-audio >"$dir/out" 2>"$dir/err" &
pid=$!
for i in $(seq 100); do grep -q listening "$dir/out" && break; sleep 0.1; done
cat "$dir/out"
for i in $(seq 50); do
    seen=$(avahi-browse -rpt _quor-presenter._tcp 2>/dev/null | grep '^=' | grep IPv4)
    [ -n "$seen" ] && break
    sleep 0.2
done
echo "seen $seen"
kill -TERM $pid
wait $pid
echo "exit $?"
for i in $(seq 50); do
    left=$(avahi-browse -rpt _quor-presenter._tcp 2>/dev/null | grep '^=' | grep -c IPv4)
    [ "$left" = 0 ] && break
    sleep 0.2
done
echo "after $left"
)SH";

TEST(PellowController, AnnouncedOverDNSSDUntilQuit) {
    char dir[] = "/tmp/pellow_announce_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string script = std::string(dir) + "/announce.sh";
    std::ofstream(script) << kAnnouncement;
    const std::string output =
        run("'" PELLOW_DNSSD_HARNESS "' bash '" + script + "' '" PELLOW_GLIMMERPOST "' 2>&1");
    fs::remove_all(dir);
    int port = 0;
    const size_t at = output.find("listening on port ");
    ASSERT_NE(at, std::string::npos) << output;
    port = atoi(output.c_str() + at + 18);
    ASSERT_GT(port, 0);
    // "=;interface;IPv4;name;_quor-presenter._tcp;local;host;address;port;"v=2""
    const size_t seen = output.find("seen =");
    ASSERT_NE(seen, std::string::npos) << output;
    const std::string line = output.substr(seen, output.find('\n', seen) - seen);
    EXPECT_NE(line.find(";_quor-presenter._tcp;local;"), std::string::npos) << line;
    EXPECT_NE(line.find(";" + std::to_string(port) + ";\"v=2\""), std::string::npos) << line;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
    EXPECT_NE(output.find("after 0"), std::string::npos) << output;
}

} // namespace

namespace {

// A receiver's source popup: "GetMenus" dumped as lines of "depth title
// checked", and items chosen by "SetSourceFromMenuItem" with the entry and
// the one chosen child, as a receiver sends them.
const char kMenuClient[] = R"PY(
import http.client, sys, xml.etree.ElementTree as ET
port = int(sys.argv[1])
def call(method, param=""):
    body = '<?xml version="1.0"?><methodCall><methodName>%s</methodName><params>%s</params></methodCall>' % (method, param)
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    c.request("POST", "/RPC2", body.encode(), {"Content-Type": "text/xml"})
    r = c.getresponse()
    return r.status, r.read()
def menus():
    status, data = call("GetMenus")
    return ET.fromstring(data).find("params/param/record")
def dump(step):
    for entry in menus():
        print("%s 0 %s %s" % (step, entry.get("title"), entry.get("checked")))
        for child in entry:
            print("%s 1 %s %s" % (step, child.get("title"), child.get("checked")))
def choose(entry_title, child_title):
    for entry in menus():
        if entry.get("title") == entry_title:
            item = ET.Element("record", {k: v for k, v in entry.items()})
            for child in entry:
                if child_title is not None and child.get("title") == child_title:
                    item.append(child)
            status, _ = call("SetSourceFromMenuItem", "<param>%s</param>" % ET.tostring(item).decode())
            print("chose %s/%s %d" % (entry_title, child_title, status))
dump("start")
choose(sys.argv[2], "Remote Target")
dump("window")
choose("Screen 'screen'", None)
dump("nochild")
choose("Screen 'screen'", "Select Screen Region")
dump("region")
choose("Screen 'screen'", "Full Screen")
dump("full")
)PY";

TEST(PellowController, SourceMenuForReceivers) {
    ASSERT_FALSE(DisplayName().empty());
    Painter painter(DisplayName());
    ASSERT_TRUE(painter.Ok());
    const Window target = painter.Open(100, 100, 200, 150, 0x00FF00, "Remote Target");
    const Atom property = XInternAtom(painter.Dpy(), "_NET_WM_PID", False);
    long pid = getpid();
    XChangeProperty(painter.Dpy(), target, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XSync(painter.Dpy(), False);

    Program program({"--port", "0", "--display", DisplayName(), "--no-audio"}, false);
    ASSERT_TRUE(program.WaitForOutput("listening on port")) << program.Err();
    const std::string out = program.Out();
    const int port = atoi(out.c_str() + out.find("listening on port ") + 18);
    std::ofstream(program.Dir() + "/menu.py") << kMenuClient;

    // The application's entry title is what the window focus calls the test
    // program; find it in the first dump.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string first =
        run(python + " '" + program.Dir() + "/menu.py' " + std::to_string(port) + " none 2>&1");
    std::string application;
    {
        std::istringstream lines(first);
        std::string line, previous;
        while (std::getline(lines, line)) {
            if (line == "start 1 Remote Target 0") {
                application = previous.substr(8, previous.rfind(' ') - 8);
                break;
            }
            if (line.rfind("start 0 ", 0) == 0) previous = line;
        }
    }
    ASSERT_FALSE(application.empty()) << first;
    const std::string dump = run(python + " '" + program.Dir() + "/menu.py' " + std::to_string(port) + " '" +
                                 application + "' 2>&1");
    auto has = [&](const std::string& line) { return dump.find(line + "\n") != std::string::npos; };
    // The display first, captured whole; the application with its window, unchecked.
    EXPECT_EQ(
        dump.rfind("start 0 Screen 'screen' 1\nstart 1 Full Screen 1\nstart 1 Select Screen Region 0\n", 0),
        0u)
        << dump;
    EXPECT_TRUE(has("start 0 " + application + " 0")) << dump;
    EXPECT_TRUE(has("start 1 Remote Target 0")) << dump;
    // The window chosen: it and its application are checked, the display not.
    EXPECT_TRUE(has("chose " + application + "/Remote Target 200")) << dump;
    EXPECT_TRUE(has("window 0 Screen 'screen' 0")) << dump;
    EXPECT_TRUE(has("window 1 Full Screen 0")) << dump;
    EXPECT_TRUE(has("window 0 " + application + " 1")) << dump;
    EXPECT_TRUE(has("window 1 Remote Target 1")) << dump;
    // An item without a chosen child changes nothing.
    EXPECT_TRUE(has("nochild 1 Remote Target 1")) << dump;
    EXPECT_TRUE(has("nochild 0 Screen 'screen' 0")) << dump;
    // The region entry of the display, then the whole display again.
    EXPECT_TRUE(has("region 0 Screen 'screen' 1")) << dump;
    EXPECT_TRUE(has("region 1 Full Screen 0")) << dump;
    EXPECT_TRUE(has("region 1 Select Screen Region 1")) << dump;
    EXPECT_TRUE(has("region 1 Remote Target 0")) << dump;
    EXPECT_TRUE(has("full 1 Full Screen 1")) << dump;
    EXPECT_TRUE(has("full 1 Select Screen Region 0")) << dump;

    kill(program.Pid(), SIGTERM);
    const int status = program.WaitEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    painter.Close(target);
}

} // namespace
