// The running program scripted by another program over a session bus of the
// test's own: its documents found, renamed, counted and closed, and commands
// and damaged requests answered, while the program keeps running.
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kScriptedProgram =
    fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Linux" / "Halvane";
const std::string kSender = std::string(HALVANE_BINARY_DIR) + "/bin/ae_send";

// A child with the given environment and no output; killed with the test.
pid_t spawn_quiet(const std::vector<std::string>& argv,
                  const std::vector<std::pair<std::string, std::string>>& env) {
    return halvane_test::SpawnQuiet(argv, {env, SIGKILL});
}

// Given ten seconds to end before it is killed.
void stop_child(pid_t& pid) {
    halvane_test::StopChild(pid, 10000);
}

class HalvaneScriptingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kScriptedProgram)) << "the program is not built";
        ASSERT_TRUE(fs::exists(kSender)) << "the event sender is not built";
        char tmpl[] = "/tmp/halvane_scripting_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fs::create_directories(fDir / "config");

        const std::string failure = fDisplayServer.Start({"1280x800x24", false, SIGKILL, 10000});
        ASSERT_EQ(failure, "");
        fDisplay = fDisplayServer.Name();

        fBus = "unix:path=" + (fDir / "bus").string();
        fBusDaemon = spawn_quiet({"dbus-daemon", "--session", "--nofork", "--address=" + fBus}, {});
        struct stat st;
        for (int i = 0; i < 300 && stat((fDir / "bus").c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(stat((fDir / "bus").c_str(), &st), 0) << "dbus-daemon did not start (package dbus-daemon)";

        const std::string trace = fDir.string().substr(std::string("/tmp/").size()) + "/trace.txt";
        fProgram = spawn_quiet({kScriptedProgram.string()}, {{"DISPLAY", fDisplay},
                                                             {"QT_QPA_PLATFORM", "xcb"},
                                                             {"DBUS_SESSION_BUS_ADDRESS", fBus},
                                                             {"XDG_CONFIG_HOME", (fDir / "config").string()},
                                                             {"XDG_DATA_HOME", (fDir / "data").string()},
                                                             {"XDG_RUNTIME_DIR", fDir.string()},
                                                             {"HALVANE_TRACE_LOG_NAME", trace}});
        ASSERT_GT(fProgram, 0);
    }
    void TearDown() override {
        stop_child(fProgram);
        stop_child(fBusDaemon);
        fDisplayServer.Stop();
        fs::remove_all(fDir);
    }

    // One event from another program: its answer as key=value pairs.
    std::map<std::string, std::string> Send(const std::string& args) {
        std::string command =
            "DBUS_SESSION_BUS_ADDRESS='" + fBus + "' '" + kSender + "' net.orvelle.halvane " + args + " 2>&1";
        const std::string out = halvane_test::OutputOf(command);
        std::map<std::string, std::string> values;
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return values;
    }
    // Waits until the answer's value is the one wanted; the last answer.
    std::string WaitFor(const std::string& args, const std::string& key, const std::string& want) {
        std::string got;
        for (int i = 0; i < 600; ++i) {
            got = Send(args)[key];
            if (got == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return got;
    }

    fs::path fDir;
    std::string fDisplay, fBus;
    halvane_test::DisplayServer fDisplayServer;
    pid_t fBusDaemon = -1, fProgram = -1;
};

TEST_F(HalvaneScriptingTest, AnotherProgramFindsRenamesAndClosesDocuments) {
    const std::string countDocuments = "core cnte - --param ---- null x --param kocl type docu";
    // The empty document of the launch, once the program answers on the bus.
    ASSERT_EQ(WaitFor(countDocuments, "result", "1"), "1") << "the program never answered on the bus";

    EXPECT_EQ(Send("core setd obj:docu:indx:long:1/prop:pnam --param data utf8 'Studio A'")["status"], "0");
    const std::string id = Send("core getd obj:docu:indx:long:1/prop:ID\\ \\ ")["result"];
    ASSERT_FALSE(id.empty());
    struct Case {
        std::string args;
        std::string status;
        std::string result; // empty: not looked at
    } cases[] = {
        {"core getd 'obj:docu:name:utf8:Studio A/prop:ID  '", "0", id},
        {"core getd 'obj:docu:ID  :long:" + id + "/prop:pnam'", "0", "Studio A"},
        {"core getd 'obj:docu:name:utf8:Studio B/prop:pnam'", "-1728", ""},
        {"core getd 'obj:docu:name:utf8:Studio/prop:pnam'", "-1728", ""},
        {"core getd obj:docu:indx:long:2/prop:pnam", "-1728", ""},
        {"core cnte obj:docu:indx:long:1 --param kocl type hLay", "0", "5"},
        {"core doex obj:docu:indx:long:1", "0", "true"},
        // A document without a show has no layers to reach.
        {"core getd obj:docu:indx:long:1/obj:hLay:indx:long:1/prop:pnam", "-1728", ""},
        {"core getd obj:docu:indx:long:1/prop:hTSn", "0", ""},
        {"core setd obj:docu:indx:long:1/prop:hTSn --param data utf8 medium", "0", ""},
        {"core setd obj:docu:indx:long:1/prop:ID\\ \\  --param data long 7", "-1728", ""},
        // Commands need a document as their direct object.
        {"Hlvd BrD- obj:docu:indx:long:1", "0", ""},
        {"Hlvd BrD-", "-1715", ""},
        {"Hlvd BrD- obj:docu:indx:long:1/prop:pnam", "-1715", ""},
        {"Hlvd Med- obj:docu:indx:long:1", "-1715", ""},
        {"Hlvd ERef obj:docu:indx:long:1", "0", ""},
        {"Hlvd Zzzz obj:docu:indx:long:1", "-1708", ""},
    };
    for (const Case& c : cases) {
        auto answer = Send(c.args);
        EXPECT_EQ(answer["status"], c.status) << c.args;
        if (!c.result.empty()) {
            EXPECT_EQ(answer["result"], c.result) << c.args;
        }
    }

    // The tutorial opens a second document, a script closes the first.
    EXPECT_EQ(Send("Hlvd Tuto")["status"], "0");
    EXPECT_EQ(WaitFor(countDocuments, "result", "2"), "2");
    EXPECT_EQ(Send("core clos obj:docu:ID\\ \\ :long:" + id)["status"], "0");
    EXPECT_EQ(WaitFor(countDocuments, "result", "1"), "1");
    EXPECT_EQ(Send("core getd 'obj:docu:name:utf8:Studio A/prop:pnam'")["status"], "-1728");
    // Still answering.
    EXPECT_EQ(Send("core doex obj:docu:indx:long:1")["result"], "true");
}

} // namespace
