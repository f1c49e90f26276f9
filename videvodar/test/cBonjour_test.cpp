// Service discovery against a real mDNS daemon. The program re-runs itself
// through dnssd_harness.sh, which gives it a network namespace of its own with
// a private system bus and avahi-daemon, so nothing reaches the machine's own
// network.

#include "cBonjour.h"
#include "cBonjourLib.h"
#include "cBonjourService.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTrace.h"

#include "../../vesk/zoza/test/observer_test_support.h"
#include "foundation/fdRunLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using observer_test::RecordingObserver;

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Runs this thread's loop until the condition holds; false after kPatience.
bool spin_until(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        fdRunLoop::Current()->RunFor(0.05, true);
    }
    return true;
}

// A command-line tool with its standard output and error in a pipe; stopped
// with SIGTERM when it goes.
class Tool {
public:
    explicit Tool(std::vector<std::string> args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&fPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fOut = fds[0];
        fcntl(fOut, F_SETFL, O_NONBLOCK);
    }
    ~Tool() {
        Stop();
        if (fOut >= 0) close(fOut);
    }
    bool Started() const { return fPid > 0; }
    void Stop() {
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        waitpid(fPid, nullptr, 0);
        fPid = -1;
    }
    // Everything written so far.
    const std::string& Output() {
        char buffer[4096];
        ssize_t n;
        while (fOut >= 0 && (n = read(fOut, buffer, sizeof buffer)) > 0)
            fText.append(buffer, size_t(n));
        return fText;
    }
    // Complete lines written so far.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream in(Output());
        std::string line;
        while (std::getline(in, line))
            if (!in.eof()) lines.push_back(line);
        return lines;
    }

private:
    pid_t fPid = -1;
    int fOut = -1;
    std::string fText;
};

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!line.empty() && line.back() == separator) parts.push_back("");
    return parts;
}

// One line of `avahi-browse -p`: "+" or "-" (interface, protocol, name, type,
// domain) and "=" (... host, address, port, TXT).
struct BrowseLine {
    std::string event, name, host, port, txt;
};

std::vector<BrowseLine> browse_lines(Tool& browser) {
    std::vector<BrowseLine> out;
    for (const std::string& line : browser.Lines()) {
        auto f = split(line, ';');
        if (f.size() < 6) continue;
        BrowseLine b{f[0], f[3], "", "", ""};
        if (f[0] == "=" && f.size() >= 10) {
            b.host = f[6];
            b.port = f[8];
            b.txt = f[9];
        }
        out.push_back(b);
    }
    return out;
}

// A publisher that has announced its service.
std::unique_ptr<Tool> publish(std::vector<std::string> args) {
    args.insert(args.begin(), {"avahi-publish", "-s"});
    auto tool = std::make_unique<Tool>(args);
    EXPECT_TRUE(tool->Started());
    EXPECT_TRUE(spin_until([&] { return tool->Output().find("Established") != std::string::npos; }))
        << tool->Output();
    return tool;
}

std::string text(const zRecord& r, const char* name) {
    return r.AsCString(name, "<missing>");
}

// Observers on a handler thread of their own, as the application's are.
class cBonjourDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(host.empty()) << "runs only inside dnssd_harness.sh";
        ASSERT_EQ(handler.Run("dnssd observers"), 0);
        handler.AddObserver(&a);
        handler.AddObserver(&b);
    }
    void TearDown() override {
        handler.RemoveObserver(a.ObserverID());
        handler.RemoveObserver(b.ObserverID());
        handler.Stop();
    }

    // The observer's deliveries, as (what, name) pairs.
    static std::vector<std::pair<unsigned, std::string>> events(RecordingObserver& o) {
        std::lock_guard<std::mutex> hold(o.mutex);
        std::vector<std::pair<unsigned, std::string>> out;
        for (auto& d : o.deliveries)
            out.emplace_back(d.what, text(*d.message, "name"));
        return out;
    }

    const std::string host = env("HALVANE_DNSSD_HOST");
    zObserverHandler handler{"dnssd test"};
    RecordingObserver a, b;
};

// ---- no daemon needed ---------------------------------------------------------

TEST(cBonjourTypes, TCPServiceTypeWrapsTheName) {
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {{"printer", "_printer._tcp."}, {"halvane-rpc", "_halvane-rpc._tcp."}};
    for (const Case& c : cases) {
        zString out("left over");
        const char* answer = cBonjour::TCPServiceType(out, c.name);
        EXPECT_STREQ(answer, c.type);
        EXPECT_EQ(answer, out.Str());
    }
}

TEST(cBonjourTypes, FindServiceMatchesPortAndTypePrefixAfterAGivenService) {
    cBonjourService s0("_cam._tcp.", 80), s1("_cam._udp.", 81), s2("_camera._tcp.", 80), s3("_rpc._tcp.", 80);
    zList<cBonjourService*> list;
    for (cBonjourService* s : {&s0, &s1, &s2, &s3})
        list.Append(s);
    cBonjourService none("_none._tcp.", 1);
    struct Case {
        const char* type;
        int port;
        cBonjourService* after;
        cBonjourService* expected;
    } cases[] = {
        {"_cam._tcp.", 80, nullptr, &s0},
        {"_cam", 0, nullptr, &s0},
        {"_cam", 0, &s0, &s1},
        {"_cam", 80, &s0, &s2},
        {"_cam", 81, &s1, nullptr},
        {nullptr, 80, &s2, &s3},
        {nullptr, 0, nullptr, &s0},
        {"_rpc._tcp.", 81, nullptr, nullptr},
        {"_cam._tcp.x", 0, nullptr, nullptr},
        {"_cam", 0, &none, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cBonjour::find_service(list, c.type, c.port, c.after), c.expected)
            << (c.type ? c.type : "(any)") << " port " << c.port;
    list.RemoveAll();
}

TEST(cBonjourTypes, ServiceRecordsKeepTheWholeTxtData) {
    using namespace std::string_literals;
    // TXT strings are length-prefixed and may be empty or hold zero bytes.
    const std::string cases[] = {
        ""s,
        "\x03k=v"s,
        "\x00"s,
        "\x00\x09path=live"s,
        "\x03k=v\x00\x06path=x"s,
        "\x05b=\x00\xff\x01\x03k=v"s,
    };
    for (const std::string& txt : cases) {
        std::unique_ptr<zRecord> r(cBonjour::ServiceRecord(cBonjour::kServiceAppeared, "_hv._tcp.",
                                                           "h.local.", 554, "cam", txt.data(),
                                                           unsigned(txt.size())));
        EXPECT_EQ(cBonjour::TxtData(*r), txt) << txt.size() << " bytes";
        // Readers of the text still find it up to its first zero byte.
        EXPECT_EQ(text(*r, "txt"), txt.substr(0, txt.find('\0')));
    }
}

TEST(cBonjourTypes, TxtDataOfRecordsMadeElsewhereIsTheirText) {
    struct Case {
        const char* hex;
        std::string expected;
    } cases[] = {
        {nullptr, "\x03k=v"}, {"abc", "\x03k=v"}, {"0g", "\x03k=v"},
        {"0A", "\x03k=v"},    {"", ""},           {"0041", std::string("\0A", 2)},
    };
    for (const Case& c : cases) {
        zRecord r;
        r.SetCString("txt", "\x03k=v");
        if (c.hex) r.SetCString("txt_hex", c.hex);
        EXPECT_EQ(cBonjour::TxtData(r), c.expected) << (c.hex ? c.hex : "(none)");
    }
}

// ---- against the namespace's daemon -------------------------------------------

TEST_F(cBonjourDaemon, TheSystemHasItWhileTheDaemonAnswers) {
    EXPECT_TRUE(cBonjour::SystemHasBonjour());
    cBonjourLib lib;
    EXPECT_TRUE(lib.Exists());
}

TEST_F(cBonjourDaemon, StartObservingChecksIdAndType) {
    struct Case {
        int id;
        const char* type;
        int result;
    } cases[] = {
        {7, "_hvok._tcp.", 0},
        {7, "_hvok._udp.", 0},
        {0, "_hvok._tcp.", -1},
        {7, nullptr, -1},
        {7, "", -1},
        {7, "hvok._tcp.", -1},
        {7, "_hvok._tcp", -1},
        {7, "_hvok.tcp.", -1},
        {7, "_hvok._sctp.", -1},
        // Passes our check but the daemon refuses it: nothing may stay behind.
        {7, "_a..b._tcp.", -1},
    };
    cBonjour bonjour;
    for (const Case& c : cases) {
        const char* shown = c.type ? c.type : "(null)";
        EXPECT_EQ(bonjour.StartObserving(c.id, c.type, 0), c.result) << shown;
        EXPECT_EQ(bonjour.Browses().Count(), c.result == 0 ? 1u : 0u) << shown;
        bonjour.StopObserving(c.id);
        EXPECT_TRUE(bonjour.Browses().IsEmpty()) << shown;
    }
}

TEST_F(cBonjourDaemon, RegisteredServicesAreSeenByAvahiBrowseUntilUnregistered) {
    const char* type = "_hvreg._tcp.";
    auto bonjour = std::make_unique<cBonjour>();
    const unsigned char txt[] = "\x07k=value";
    const unsigned char emptyTxt[] = "\x00ignored";
    ASSERT_EQ(bonjour->Service_Register(type, 40101, txt), 0);
    ASSERT_EQ(bonjour->Service_Register(type, 40102, nullptr), 0);
    ASSERT_EQ(bonjour->Service_Register(type, 40103, emptyTxt), 0);
    // A length byte beyond 127 would read past the caller's text.
    const unsigned char tooLong[] = "\xC8short";
    EXPECT_EQ(bonjour->Service_Register(type, 40104, tooLong), -1);
    EXPECT_EQ(bonjour->Service_Register(type, 70000, nullptr), -1);
    EXPECT_EQ(bonjour->Registrations().Count(), 3u);

    Tool browser({"avahi-browse", "-rp", "_hvreg._tcp"});
    ASSERT_TRUE(browser.Started());
    std::map<std::string, BrowseLine> byPort;
    ASSERT_TRUE(spin_until([&] {
        for (auto& l : browse_lines(browser))
            if (l.event == "=") byPort[l.port] = l;
        return byPort.size() >= 3;
    })) << browser.Output();
    EXPECT_EQ(byPort.size(), 3u);
    // The first one carries the computer's name; the others were renamed by
    // the daemon because the name was taken.
    EXPECT_EQ(byPort["40101"].name, host);
    EXPECT_EQ(byPort["40101"].host, host + ".local");
    EXPECT_EQ(byPort["40101"].txt, "\"k=value\"");
    EXPECT_EQ(byPort["40102"].txt, "");
    EXPECT_EQ(byPort["40103"].txt, "");

    auto removed = [&](const std::string& port) {
        for (auto& l : browse_lines(browser))
            if (l.event == "-" && l.name == byPort[port].name) return true;
        return false;
    };
    EXPECT_EQ(bonjour->Service_Unregister(type, 40102), 0);
    EXPECT_EQ(bonjour->Service_Unregister(type, 40102), -1);
    ASSERT_TRUE(spin_until([&] { return removed("40102"); })) << browser.Output();

    // Port 0 and a prefix of the type: every remaining registration goes.
    EXPECT_EQ(bonjour->Service_Unregister("_hvreg", 0), 0);
    EXPECT_TRUE(bonjour->Registrations().IsEmpty());
    ASSERT_TRUE(spin_until([&] { return removed("40101") && removed("40103"); })) << browser.Output();
    EXPECT_EQ(bonjour->Service_Unregister(type, 0), -1);

    // Deleting the cBonjour withdraws what it still announces.
    ASSERT_EQ(bonjour->Service_Register(type, 40105, txt), 0);
    ASSERT_TRUE(spin_until([&] {
        for (auto& l : browse_lines(browser))
            if (l.event == "=" && l.port == "40105") byPort["40105"] = l;
        return byPort.count("40105") > 0;
    })) << browser.Output();
    bonjour.reset();
    std::string lastName = byPort["40105"].name;
    ASSERT_TRUE(spin_until([&] {
        int added = 0, gone = 0;
        for (auto& l : browse_lines(browser)) {
            if (l.name != lastName) continue;
            if (l.event == "+") ++added;
            if (l.event == "-") ++gone;
        }
        return gone > 0 && gone == added;
    })) << browser.Output();
}

TEST_F(cBonjourDaemon, ObserverGetsOneResolvedRecordWhenAServiceComesAndOneWhenItGoes) {
    const char* type = "_hvbrw._tcp.";
    cBonjour bonjour;
    auto one = publish({"hv-one", "_hvbrw._tcp", "40201", "k=v"});
    ASSERT_EQ(bonjour.StartObserving(a.ObserverID(), type, 0), 0);
    ASSERT_TRUE(spin_until([&] { return a.count() >= 1; }));

    one->Stop();
    ASSERT_TRUE(spin_until([&] { return a.count() >= 2; }));
    // A later service marks the point by which any stray record would be in.
    auto two = publish({"hv-two", "_hvbrw._tcp", "40202"});
    ASSERT_TRUE(spin_until([&] { return a.count() >= 3; }));

    using E = std::vector<std::pair<unsigned, std::string>>;
    EXPECT_EQ(events(a), (E{{cBonjour::kServiceAppeared, "hv-one"},
                            {cBonjour::kServiceDisappeared, "hv-one"},
                            {cBonjour::kServiceAppeared, "hv-two"}}));
    std::lock_guard<std::mutex> hold(a.mutex);
    for (int i = 0; i < 2; ++i) {
        const zRecord& r = *a.deliveries[i].message;
        EXPECT_EQ(r.AsInt32(zRecord::kWhatID, 0),
                  int(i == 0 ? cBonjour::kServiceAppeared : cBonjour::kServiceDisappeared));
        EXPECT_EQ(text(r, "host"), host + ".local.");
        EXPECT_EQ(text(r, "service"), type);
        EXPECT_EQ(r.AsInt32("port", -1), 40201);
        EXPECT_EQ(text(r, "name"), "hv-one");
        EXPECT_EQ(text(r, "txt"), "\x03k=v");
    }
    EXPECT_EQ(a.deliveries[2].message->AsInt32("port", -1), 40202);
}

TEST_F(cBonjourDaemon, TxtValuesHoldingZeroBytesArriveWhole) {
    const char* type = "_hvtxt._tcp.";
    cBonjour bonjour;
    // A TXT string is a length and that many bytes, zero bytes among them.
    const unsigned char txt[] = {7, 'k', '=', 0, 1, 0, 'v', 'w'};
    ASSERT_EQ(bonjour.Service_Register(type, 40501, txt), 0);
    ASSERT_EQ(bonjour.StartObserving(a.ObserverID(), type, 0), 0);
    ASSERT_TRUE(spin_until([&] { return a.count() >= 1; }));
    std::lock_guard<std::mutex> hold(a.mutex);
    const zRecord& r = *a.deliveries[0].message;
    EXPECT_EQ(r.AsInt32("port", -1), 40501);
    EXPECT_EQ(cBonjour::TxtData(r), std::string(reinterpret_cast<const char*>(txt), sizeof txt));
}

TEST_F(cBonjourDaemon, ObserversOfOneTypeShareOneBrowse) {
    const char* type = "_hvtwo._tcp.";
    cBonjour bonjour;
    ASSERT_EQ(bonjour.StartObserving(a.ObserverID(), type, 0), 0);
    ASSERT_EQ(bonjour.StartObserving(b.ObserverID(), type, 0), 0);
    ASSERT_EQ(bonjour.Browses().Count(), 1u);
    EXPECT_EQ(bonjour.Browses().First()->fObservers.Count(), 2u);

    auto first = publish({"hv-first", "_hvtwo._tcp", "40401"});
    ASSERT_TRUE(spin_until([&] { return a.count() >= 1 && b.count() >= 1; }));

    bonjour.StopObserving(a.ObserverID());
    ASSERT_EQ(bonjour.Browses().Count(), 1u);
    auto second = publish({"hv-second", "_hvtwo._tcp", "40402"});
    ASSERT_TRUE(spin_until([&] { return b.count() >= 2; }));
    // Both share one handler thread, so a record for a would have come first.
    EXPECT_EQ(a.count(), 1u);
    using E = std::vector<std::pair<unsigned, std::string>>;
    EXPECT_EQ(events(b),
              (E{{cBonjour::kServiceAppeared, "hv-first"}, {cBonjour::kServiceAppeared, "hv-second"}}));

    bonjour.StopObserving(b.ObserverID());
    EXPECT_TRUE(bonjour.Browses().IsEmpty());
}

TEST_F(cBonjourDaemon, AServiceThatDoesNotResolveWithinASecondIsNotReported) {
    zBuffer memory;
    zBufferStream log(memory, 256);
    zTrace* trace = zTrace::Default();
    zStream* before = trace->set_stream(&log);
    auto timeouts = [&] {
        unsigned size = 0;
        log.StreamSize(&size);
        std::string lines(reinterpret_cast<const char*>(memory.GetData()), size);
        int n = 0;
        for (size_t at = 0; (at = lines.find("cBonjour: Timeout waiting for browsing resolution.!\n", at)) !=
                            std::string::npos;
             ++at)
            ++n;
        return n;
    };

    cBonjour bonjour;
    // Its host name is never answered, so its resolve cannot finish.
    auto bad = publish({"-H", "nowhere-at-all.local", "hv-bad", "_hvbad._tcp", "40301"});
    auto good = publish({"hv-good", "_hvbad._tcp", "40302"});
    ASSERT_EQ(bonjour.StartObserving(a.ObserverID(), "_hvbad._tcp.", 0), 0);
    ASSERT_TRUE(spin_until([&] { return a.count() >= 1 && timeouts() >= 1; }));

    bad->Stop();
    ASSERT_TRUE(spin_until([&] { return timeouts() >= 2; }));
    good->Stop();
    ASSERT_TRUE(spin_until([&] { return a.count() >= 2; }));
    trace->set_stream(before);

    using E = std::vector<std::pair<unsigned, std::string>>;
    EXPECT_EQ(events(a),
              (E{{cBonjour::kServiceAppeared, "hv-good"}, {cBonjour::kServiceDisappeared, "hv-good"}}));
    EXPECT_EQ(timeouts(), 2);
}

// A library that cannot reach its daemon counts as absent. The bus address is
// read once per process, so the check runs in a child of its own.
TEST(cBonjourWithoutDaemon, BehavesAsWithoutTheEntryPoints) {
    if (env("HALVANE_DNSSD_NO_DAEMON").empty()) {
        // A socket that is not there, in the harness's own folder.
        std::string folder = env("HALVANE_DNSSD_DIR");
        ASSERT_FALSE(folder.empty()) << "runs only inside dnssd_harness.sh";
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DBUS_SYSTEM_BUS_ADDRESS=", 24) != 0) environment.push_back(*e);
        environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + folder + "/no-bus");
        environment.push_back("HALVANE_DNSSD_NO_DAEMON=1");
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe";
        std::string filter = "--gtest_filter=cBonjourWithoutDaemon.BehavesAsWithoutTheEntryPoints";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t child;
        ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return;
    }

    cBonjourLib lib;
    ASSERT_FALSE(lib.Exists());
    DNSServiceRef ref = reinterpret_cast<DNSServiceRef>(0x1);
    EXPECT_EQ(lib.DNSServiceBrowse(&ref, 0, 0, "_hvnone._tcp.", nullptr, nullptr, nullptr), -65537);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(lib.DNSServiceResolve(&ref, 0, 0, "x", "_hvnone._tcp.", "local.", nullptr, nullptr), -65537);
    EXPECT_EQ(
        lib.DNSServiceRegister(&ref, 0, 0, "", "_hvnone._tcp.", "", nullptr, 1, 0, nullptr, nullptr, nullptr),
        -65537);
    // A reference that is not one: absent entry points never touch it.
    DNSServiceRef bogus = reinterpret_cast<DNSServiceRef>(0x10);
    EXPECT_EQ(lib.DNSServiceProcessResult(bogus), -65537);
    EXPECT_EQ(lib.DNSServiceRefSockFD(bogus), -65537);
    lib.DNSServiceRefDeallocate(bogus);

    EXPECT_FALSE(cBonjour::SystemHasBonjour());
    cBonjour bonjour;
    EXPECT_EQ(bonjour.StartObserving(3, "_hvnone._tcp.", 0), -1);
    EXPECT_EQ(bonjour.Service_Register("_hvnone._tcp.", 40501, nullptr), -1);
    EXPECT_EQ(bonjour.Service_Unregister("_hvnone._tcp.", 0), -1);
    bonjour.StopObserving(3);
    EXPECT_TRUE(bonjour.Browses().IsEmpty());
    EXPECT_TRUE(bonjour.Registrations().IsEmpty());
}

bool only_lists_tests(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (env("HALVANE_DNSSD_NETNS").empty() && !only_lists_tests(argc, argv)) {
        // Discovery traffic must stay in a namespace of our own: run again inside one.
        std::string harness = HALVANE_TEST_DATA "/../dnssd_harness.sh";
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            std::perror("cBonjour_test: cannot find its own program");
            return 99;
        }
        self[n] = 0;
        std::vector<char*> args{harness.data(), self};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(harness.c_str(), args.data());
        std::perror(("cBonjour_test: cannot run " + harness).c_str());
        return 99;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
