// Receivers on other computers: nothing is served to a host the user has not
// allowed on this screen, the answer is kept in a private file, and it holds
// after a restart.
#include "pellow_env.h"
#include "pellow_rpc_support.h"

#include "gnHostApproval.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pellowtest;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    TempDir() {
        char dir[] = "/tmp/pellow_approval_XXXXXX";
        path = mkdtemp(dir) ? dir : "";
    }
    ~TempDir() {
        if (!path.empty()) fs::remove_all(path);
    }
    std::string path;
};

TEST(PellowApproval, Addresses) {
    struct Case {
        const char* text;
        const char* canonical;
        bool loopback;
    };
    const Case cases[] = {
        {"10.213.0.2", "10.213.0.2", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.9.8.7", "127.9.8.7", true},
        {"::1", "::1", true},
        {"::ffff:127.0.0.1", "127.0.0.1", true},
        {"::FFFF:10.0.0.1", "10.0.0.1", false},
        {"fe80:0::1", "fe80::1", false},
        {"", "", false},
        {"10.0.0.1 ", "", false},
        {"host.example", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gnHostApproval::Canonical(c.text), c.canonical) << c.text;
        if (*c.canonical) {
            EXPECT_EQ(gnHostApproval::IsLoopback(c.canonical), c.loopback) << c.text;
        }
    }
}

TEST(PellowApproval, AsksOnceAndKeepsWhatWasAllowed) {
    TempDir dir;
    const std::string path = dir.path + "/config/glimmerpost/receivers";
    std::vector<std::string> asked;
    {
        gnHostApproval approval(path);
        approval.SetAsker([&](const std::string& host) { asked.push_back(host); });
        EXPECT_FALSE(approval.Allows("10.0.0.5"));
        EXPECT_FALSE(approval.Allows("10.0.0.5"));
        EXPECT_FALSE(approval.Allows("10.0.0.6")) << "one question at a time";
        EXPECT_EQ(asked, std::vector<std::string>{"10.0.0.5"});
        EXPECT_FALSE(fs::exists(path)) << "nothing is written before an answer";

        approval.Answer("10.0.0.5", true);
        EXPECT_TRUE(approval.Allows("10.0.0.5"));
        EXPECT_TRUE(approval.Allows("::ffff:10.0.0.5"));

        // The next host's question; a refusal holds without a new question.
        EXPECT_FALSE(approval.Allows("10.0.0.6"));
        approval.Answer("10.0.0.6", false);
        EXPECT_FALSE(approval.Allows("10.0.0.6"));
        // Neither answer: asked again once the hold-off is over.
        EXPECT_FALSE(approval.Allows("10.0.0.7"));
        approval.Dismiss("10.0.0.7", std::chrono::hours(1));
        EXPECT_FALSE(approval.Allows("10.0.0.7"));
        approval.Dismiss("10.0.0.7", std::chrono::seconds(0));
        EXPECT_FALSE(approval.Allows("10.0.0.7")) << "refused while the new question is open";
        EXPECT_EQ(asked, (std::vector<std::string>{"10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.7"}));
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(stat((dir.path + "/config/glimmerpost").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string text = slurp(path);
    EXPECT_NE(text.find("\n10.0.0.5\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("10.0.0.6"), std::string::npos) << "refusals are not kept: " << text;

    // A restart: the allowed host is served without a question, the others are asked about again.
    asked.clear();
    gnHostApproval again(path);
    again.SetAsker([&](const std::string& host) { asked.push_back(host); });
    EXPECT_TRUE(again.Allows("10.0.0.5"));
    EXPECT_FALSE(again.Allows("10.0.0.6"));
    EXPECT_EQ(asked, std::vector<std::string>{"10.0.0.6"});
}

// This computer's own addresses and loopback are where other users' programs
// call from too: by its address alone such a caller is a host like any other.
std::vector<std::string> OwnAddresses() {
    std::vector<std::string> mine;
    std::istringstream lines(run("ip -o addr show 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        while (words >> word && word != "inet" && word != "inet6") {
        }
        if (words >> word) mine.push_back(word.substr(0, word.find('/')));
    }
    return mine;
}

TEST(PellowApproval, ThisComputersOwnAddressesAreAskedAboutLikeAnyHost) {
    std::vector<std::string> mine = OwnAddresses();
    ASSERT_FALSE(mine.empty()) << "ip lists no address of this computer";
    mine.push_back("127.0.0.2");
    TempDir dir;
    std::vector<std::string> asked;
    gnHostApproval approval(dir.path + "/receivers");
    approval.SetAsker([&](const std::string& host) { asked.push_back(host); });
    for (const std::string& address : mine) {
        const std::string host = gnHostApproval::Canonical(address);
        EXPECT_FALSE(approval.Allows(address)) << address;
        EXPECT_FALSE(approval.IsAllowed(address)) << address;
        ASSERT_FALSE(asked.empty()) << address;
        EXPECT_EQ(asked.back(), host);
        approval.Answer(host, false);
    }
    EXPECT_EQ(asked.size(), mine.size());
    EXPECT_FALSE(fs::exists(dir.path + "/receivers")) << "refusals are not written";
}

TEST(PellowApproval, ReadsOnlyItsOwnFile) {
    TempDir dir;
    const std::string listed = dir.path + "/listed";
    std::ofstream(listed) << "# comment\n  10.1.1.1  \r\nnot an address\n\n2001:db8::1\n";
    gnHostApproval plain(listed);
    EXPECT_TRUE(plain.IsAllowed("10.1.1.1"));
    EXPECT_TRUE(plain.IsAllowed("2001:db8:0::1"));
    EXPECT_FALSE(plain.IsAllowed("10.1.1.2"));

    // A link planted in its place is not followed, and one owned by another user is not read.
    const std::string link = dir.path + "/link";
    ASSERT_EQ(symlink(listed.c_str(), link.c_str()), 0);
    EXPECT_FALSE(gnHostApproval(link).IsAllowed("10.1.1.1"));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(listed.c_str(), 12345, 12345), 0);
        EXPECT_FALSE(gnHostApproval(listed).IsAllowed("10.1.1.1"));
    }
}

// The program in a network namespace of its own, joined by a veth pair to
// a second namespace that stands for another computer on its network: 10.213.0.2
// and 10.213.0.3 live there, the program's end is 10.213.0.1. An address of
// the program's own namespace would be this computer to it.
class Sender {
public:
    Sender(const std::string& config) {
        char tmpl[] = "/tmp/pellow_peer_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        fPeerDir = tmpl;
        int out[2];
        if (pipe(out) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            setenv("DISPLAY", DisplayName().c_str(), 1);
            // The question is a window on that display, whatever platform
            // the test run chose for windows nobody looks at.
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            const std::string peer = fPeerDir + "/peer";
            const std::string script = "ip link set lo up && ip link add vA type veth peer name vB && "
                                       "ip addr add 10.213.0.1/24 dev vA && ip link set vA up && "
                                       "{ unshare -n sleep 3600 </dev/null >/dev/null 2>&1 & echo $! >'" +
                                       peer +
                                       "'; } && "
                                       "for i in $(seq 200); do [ \"$(readlink /proc/$(cat '" +
                                       peer +
                                       "')/ns/net)\" != "
                                       "\"$(readlink /proc/self/ns/net)\" ] && break; sleep 0.05; done && "
                                       "ip link set vB netns $(cat '" +
                                       peer +
                                       "') && "
                                       "nsenter -t $(cat '" +
                                       peer +
                                       "') -n sh -c 'ip link set lo up && "
                                       "ip addr add 10.213.0.2/24 dev vB && ip addr add 10.213.0.3/24 dev vB "
                                       "&& ip link set vB up' && "
                                       "exec '" PELLOW_GLIMMERPOST "' --port 0 --no-audio --display " +
                                       DisplayName();
            execlp("unshare", "unshare", "-n", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[128] = {};
        if (in && fgets(line, sizeof line, in)) std::sscanf(line, "listening on port %d", &fPort);
        if (in) fclose(in);
        fPeer = std::atoi(slurp(fPeerDir + "/peer").c_str());
    }
    ~Sender() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            int status = 0;
            waitpid(fPid, &status, 0);
        }
        // The other computer's namespace lives as long as its one process.
        if (fPeer > 0) kill(fPeer, SIGKILL);
        if (!fPeerDir.empty()) fs::remove_all(fPeerDir);
    }
    int Port() const { return fPort; }

    // One Snapshot call from `source`: the HTTP status and the JPEG picture, if any.
    struct Answer {
        int status = 0;
        std::string jpeg;
    };
    Answer Snapshot(const std::string& dir, const char* source) const {
        const std::string client = dir + "/client.py";
        std::ofstream(client) << R"PY(
import http.client, sys, xmlrpc.client
source, port, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
body = xmlrpc.client.dumps(({"quality": "normal"},), "Snapshot").encode()
c = http.client.HTTPConnection("10.213.0.1", port, timeout=20, source_address=(source, 0))
c.request("POST", "/RPC2", body, {"Content-Type": "text/xml"})
r = c.getresponse()
data = r.read()
start = data.find(b"\xff\xd8")
open(out, "wb").write(data[start:data.rfind(b"\xff\xd9") + 2] if start >= 0 else b"")
print(r.status)
)PY";
        const std::string picture = dir + "/picture.jpg";
        fs::remove(picture);
        const std::string text = run("nsenter -t " + std::to_string(fPeer) + " -n python3 '" + client + "' " +
                                     source + " " + std::to_string(fPort) + " '" + picture + "' 2>&1");
        Answer answer;
        std::sscanf(text.c_str(), "%d", &answer.status);
        answer.jpeg = slurp(picture);
        if (answer.status == 0) ADD_FAILURE() << text;
        return answer;
    }

    pid_t fPid = -1;
    pid_t fPeer = -1;
    int fPort = 0;
    std::string fPeerDir;
};

// The first window with a title on the display (the server's own has none), "" when none came.
std::string question_window() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string window = run("export DISPLAY=" + DisplayName() +
                                 "; for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do"
                                 " [ -n \"$(xdotool getwindowname $w)\" ] && echo $w && break; done");
        window.erase(window.find_last_not_of("\n") + 1);
        if (!window.empty()) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
}

TEST(PellowApproval, AnotherComputerIsServedOnceAllowedHereAndAfterARestart) {
    TempDir dir;
    const std::string config = dir.path + "/config";
    Painter painter(DisplayName());
    ASSERT_TRUE(painter.Ok());
    Window w = painter.Open(100, 100, 200, 150, 0x00FF00);
    {
        Sender sender(config);
        ASSERT_GT(sender.Port(), 0) << "Glimmerpost did not start in its namespace";
        Sender::Answer first = sender.Snapshot(dir.path, "10.213.0.2");
        EXPECT_EQ(first.status, 403);
        EXPECT_TRUE(first.jpeg.empty()) << "a picture went to a host nobody allowed";

        // The question on this screen, answered with the allow button's key.
        const std::string window = question_window();
        ASSERT_FALSE(window.empty()) << "no question about the receiver appeared";
        const std::string allow =
            "DISPLAY=" + DisplayName() + " xdotool windowfocus --sync " + window + " key alt+a";
        run(allow);

        Sender::Answer allowed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto pressed = std::chrono::steady_clock::now();
        while (allowed.status != 200 && std::chrono::steady_clock::now() < deadline) {
            allowed = sender.Snapshot(dir.path, "10.213.0.2");
            if (allowed.status == 200) break;
            // A slow program may show the question before its buttons take keys: while it
            // is still up, the key goes again (once answered, the window is gone).
            if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(3)) {
                run(allow + " 2>/dev/null");
                pressed = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(allowed.status, 200) << "the allowed host is still refused";
        Decoded picture;
        ASSERT_TRUE(DecodeJPEG(allowed.jpeg, picture));
        EXPECT_EQ(picture.width, kScreenWidth);

        // Another host of the same network is still refused while its question is open.
        Sender::Answer other = sender.Snapshot(dir.path, "10.213.0.3");
        EXPECT_EQ(other.status, 403);
        EXPECT_TRUE(other.jpeg.empty());
        const std::string second = question_window();
        ASSERT_FALSE(second.empty());
        run("DISPLAY=" + DisplayName() + " xdotool windowfocus --sync " + second + " key Return");
    }
    struct stat st;
    ASSERT_EQ(stat((config + "/glimmerpost/receivers").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // After a restart the allowed host is served at once; the refused one is asked about again.
    Sender restarted(config);
    ASSERT_GT(restarted.Port(), 0);
    Sender::Answer again = restarted.Snapshot(dir.path, "10.213.0.2");
    EXPECT_EQ(again.status, 200);
    Decoded picture;
    EXPECT_TRUE(DecodeJPEG(again.jpeg, picture));
    EXPECT_EQ(restarted.Snapshot(dir.path, "10.213.0.3").status, 403);
    const std::string window = question_window();
    EXPECT_FALSE(window.empty());
    if (!window.empty())
        run("DISPLAY=" + DisplayName() + " xdotool windowfocus --sync " + window + " key Escape");
    painter.Close(w);
}

// The sender on this computer's loopback and own addresses: a program of the
// same user (as Halvane is) is served without a question; another user's
// program calling from the same addresses gets nothing and the user is asked.
TEST(PellowApproval, OnlyThisUsersProgramsOnThisComputerNeedNoQuestion) {
    ASSERT_EQ(geteuid(), 0u) << "calling as another user needs root: run the suite as root, as CI does";
    TempDir dir;
    Painter painter(DisplayName());
    ASSERT_TRUE(painter.Ok());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t sender = fork();
    if (sender == 0) {
        dup2(out[1], 1);
        close(out[0]);
        setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
        setenv("DISPLAY", DisplayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execl(PELLOW_GLIMMERPOST, "Glimmerpost", "--port", "0", "--no-audio", "--display",
              DisplayName().c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[128] = {};
    int port = 0;
    if (in && fgets(line, sizeof line, in)) std::sscanf(line, "listening on port %d", &port);
    if (in) fclose(in);
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    } stop{sender};
    ASSERT_GT(port, 0) << "Glimmerpost did not start";

    // One Snapshot call to `address` as the user `who` ("" for this one): the HTTP status.
    auto call = [&](const std::string& address, const char* who) {
        const std::string client =
            "import http.client, sys, xmlrpc.client\n"
            "body = xmlrpc.client.dumps(({'quality': 'normal'},), 'Snapshot').encode()\n"
            "c = http.client.HTTPConnection(sys.argv[1], int(sys.argv[2]), timeout=20)\n"
            "c.request('POST', '/RPC2', body, {'Content-Type': 'text/xml'})\n"
            "r = c.getresponse()\n"
            "r.read()\n"
            "print(r.status)\n";
        const std::string as =
            *who ? std::string("setpriv --reuid=") + who + " --regid=" + who + " --clear-groups " : "";
        // The system's interpreter: another user may not reach this user's own.
        const std::string text = run("cd / && " + as + "/usr/bin/python3 -c \"" + client + "\" '" + address +
                                     "' " + std::to_string(port) + " 2>&1");
        int status = 0;
        std::sscanf(text.c_str(), "%d", &status);
        if (status == 0) ADD_FAILURE() << "the call from " << address << " did not get through: " << text;
        return status;
    };
    std::vector<std::string> addresses{"127.0.0.1"};
    for (const std::string& address : OwnAddresses())
        if (address.find(':') == std::string::npos && !gnHostApproval::IsLoopback(address))
            addresses.push_back(address);
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_EQ(call(address, ""), 200) << "this user's own program was refused";
        EXPECT_EQ(call(address, "65534"), 403) << "another user's program was served";
    }
    // The user is asked about the first of them.
    const std::string window = question_window();
    EXPECT_FALSE(window.empty()) << "no question about another user's caller appeared";
    if (!window.empty())
        run("DISPLAY=" + DisplayName() + " xdotool windowfocus --sync " + window + " key Escape");
}

} // namespace
