// The running program scripted by another program over a session bus of the
// test's own: its documents found, renamed, counted and closed, its window,
// layers and shots reached, commands and damaged requests answered, while the
// program keeps running; documents saved under their extension, opened from
// the command line and from the desktop's open event, and kept as recovery
// copies when the program is told to end with unsaved changes; a recording
// started and stopped by a script lasts as long as it ran.
#include "HalvaneDriver.h"
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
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
        // Only the recording's length depends on the programme's frame rate.
        if (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) !=
            "ARecordingLastsAsLongAsItRan")
            halvane_test::WriteDisplayRate(Config(), halvane_test::kLightDisplayRate);

        // A window manager, so that sheets and alerts take the keyboard as on a desktop.
        const std::string failure = fDisplayServer.Start({"1280x800x24", true, SIGKILL, 10000});
        ASSERT_EQ(failure, "");
        fDisplay = fDisplayServer.Name();

        fBus = "unix:path=" + (fDir / "bus").string();
        fBusDaemon = spawn_quiet({"dbus-daemon", "--session", "--nofork", "--address=" + fBus}, {});
        struct stat st;
        for (int i = 0; i < 300 && stat((fDir / "bus").c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(stat((fDir / "bus").c_str(), &st), 0) << "dbus-daemon did not start (package dbus-daemon)";
    }
    // Starts the program with the arguments; its trace log is Trace(run).
    void Launch(const std::vector<std::string>& args = {}, int run = 1,
                const std::vector<std::pair<std::string, std::string>>& env = {}) {
        fProgram = Spawn(args, run, env);
        ASSERT_GT(fProgram, 0);
    }
    pid_t Spawn(const std::vector<std::string>& args, int run,
                const std::vector<std::pair<std::string, std::string>>& env = {}) {
        const std::string trace = Trace(run).string().substr(std::string("/tmp/").size());
        std::vector<std::string> argv{kScriptedProgram.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::pair<std::string, std::string>> settings{{"DISPLAY", fDisplay},
                                                                  {"QT_QPA_PLATFORM", "xcb"},
                                                                  {"DBUS_SESSION_BUS_ADDRESS", fBus},
                                                                  {"HOME", fDir.string()},
                                                                  {"XDG_CONFIG_HOME", Config().string()},
                                                                  {"XDG_DATA_HOME", (fDir / "data").string()},
                                                                  {"XDG_RUNTIME_DIR", fDir.string()},
                                                                  {"HALVANE_TRACE_LOG_NAME", trace}};
        settings.insert(settings.end(), env.begin(), env.end());
        return spawn_quiet(argv, settings);
    }
    fs::path Config() const { return fDir / "config"; }
    fs::path Trace(int run) const { return fDir / ("trace" + std::to_string(run) + ".txt"); }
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
        fLastAnswer = out;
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

    // The first visible dialog window of the program (a sheet or an alert),
    // told from its other windows by its window type; empty when none came.
    std::string WaitForDialog() {
        const std::string display = "DISPLAY=" + fDisplay;
        for (int attempt = 0; attempt < 600; ++attempt) {
            std::istringstream ids(halvane_test::OutputOf(
                display + " xdotool search --onlyvisible --class Halvane 2>/dev/null"));
            std::string id;
            while (std::getline(ids, id)) {
                const std::string type = halvane_test::OutputOf("xprop -display " + fDisplay + " -id " + id +
                                                                " _NET_WM_WINDOW_TYPE 2>/dev/null");
                // Sheets are utility windows, alerts dialogs.
                if (type.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos ||
                    type.find("_NET_WM_WINDOW_TYPE_UTILITY") != std::string::npos)
                    return id;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
    // Sends SIGTERM and waits, generously, for the program to end: its wait status, -1 when it did not.
    int TerminateAndWait() {
        kill(fProgram, SIGTERM);
        int status = -1;
        for (int i = 0; i < 1800; ++i) {
            if (waitpid(fProgram, &status, WNOHANG) == fProgram) {
                fProgram = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    // Why the program gave no answer: whether it still runs, the sender's last
    // output and the end of the program's trace.
    std::string Unanswered(int run = 1) {
        std::string why = "the program never answered on the bus";
        int status = 0;
        if (fProgram > 0 && waitpid(fProgram, &status, WNOHANG) == fProgram) {
            why += WIFSIGNALED(status) ? "; it was ended by signal " + std::to_string(WTERMSIG(status))
                                       : "; it ended with status " + std::to_string(WEXITSTATUS(status));
            fProgram = -1;
        }
        why += "\nthe sender's last output: " + fLastAnswer;
        const std::string trace = halvane_test::ReadText(Trace(run).string());
        why += "\nthe end of the trace:\n" + trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
        return why;
    }
    std::string Count(const std::string& container, const std::string& what) {
        return Send("core cnte " + container + " --param kocl type " + what)["result"];
    }

    fs::path fDir;
    std::string fDisplay, fBus, fLastAnswer;
    halvane_test::DisplayServer fDisplayServer;
    pid_t fBusDaemon = -1, fProgram = -1;
};

TEST_F(HalvaneScriptingTest, AnotherProgramFindsRenamesAndClosesDocuments) {
    Launch();
    const std::string countDocuments = "core cnte - --param ---- null x --param kocl type docu";
    // The empty document of the launch, once the program answers on the bus.
    ASSERT_EQ(WaitFor(countDocuments, "result", "1"), "1") << Unanswered();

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
        {"core getd obj:docu:indx:long:1/obj:hLay:indx:long:6/prop:pnam", "-1728", ""},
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

const std::string kCountDocuments = "core cnte - --param ---- null x --param kocl type docu";
const std::string kDoc = "obj:docu:indx:long:1";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST_F(HalvaneScriptingTest, ScriptsReachTheWindowLayersAndShotsOfTheRunningDocument) {
    Launch();
    ASSERT_EQ(WaitFor(kCountDocuments, "result", "1"), "1") << Unanswered();

    // The document and its window answer with the name the user sees.
    EXPECT_EQ(Send("core getd " + kDoc + "/prop:pnam")["result"], "Untitled 1");
    EXPECT_EQ(Send("core getd 'obj:docu:name:utf8:Untitled 1/prop:pnam'")["status"], "0");
    EXPECT_NE(Send("core cnte - --param ---- null x --param kocl type cwin")["result"], "0");
    auto window = Send("core getd window:1/prop:pnam");
    EXPECT_EQ(window["status"], "0");
    EXPECT_EQ(window["result"], "Untitled 1");

    // A broadcast or recording of a document without outputs fails for the script, which
    // opens no window that would wait for a producer.
    const std::string countWindows = "core cnte - --param ---- null x --param kocl type cwin";
    const std::string windows = Send(countWindows)["result"];
    EXPECT_EQ(Send("Hlvd BrN+ " + kDoc)["status"], "-10000");
    EXPECT_EQ(Send("Hlvd BrD+ " + kDoc)["status"], "-10000");
    EXPECT_EQ(Send(countWindows)["result"], windows) << "a window opened";

    // Five named layers, reached by index and by name alike, each with its blank shot.
    ASSERT_EQ(Count(kDoc, "hLay"), "5");
    std::set<std::string> names;
    for (int i = 1; i <= 5; ++i) {
        const std::string layer = kDoc + "/obj:hLay:indx:long:" + std::to_string(i);
        auto name = Send("core getd " + layer + "/prop:pnam");
        EXPECT_EQ(name["status"], "0") << layer;
        EXPECT_FALSE(name["result"].empty()) << layer;
        names.insert(name["result"]);
        const std::string id = Send("core getd " + layer + "/prop:ID\\ \\ ")["result"];
        EXPECT_EQ(
            Send("core getd '" + kDoc + "/obj:hLay:name:utf8:" + name["result"] + "/prop:ID  '")["result"],
            id);
        EXPECT_EQ(Send("core getd " + layer + "/prop:pVis")["status"], "0") << layer;
        EXPECT_NE(Count(layer, "hSht"), "0") << layer;
    }
    EXPECT_EQ(names.size(), 5u);

    // The document's shots are those of its bins: the transitions, layouts, filters and media
    // the document holds are none of them.
    const auto binShots = [&] {
        int sum = 0;
        for (int i = 1; i <= 5; ++i)
            sum += std::stoi(Count(kDoc + "/obj:hLay:indx:long:" + std::to_string(i), "hSht"));
        return sum;
    };
    EXPECT_EQ(Count(kDoc, "hSht"), std::to_string(binShots()));

    // A shot of a layer, renamed and found again by its new name.
    const std::string layer3 = kDoc + "/obj:hLay:indx:long:3";
    const std::string shot = Send("core getd " + layer3 + "/obj:hSht:indx:long:1/prop:ID\\ \\ ")["result"];
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(Send("core setd " + kDoc + "/obj:hSht:ID\\ \\ :long:" + shot +
                   "/prop:pnam --param data utf8 'Opening Title'")["status"],
              "0");
    EXPECT_EQ(Send("core getd '" + kDoc + "/obj:hSht:name:utf8:Opening Title/prop:ID  '")["result"], shot);
    EXPECT_EQ(Send("core getd '" + layer3 + "/obj:hSht:name:utf8:Opening Title/prop:pnam'")["result"],
              "Opening Title");
    for (const char* property : {"live", "prev", "plyL"})
        EXPECT_EQ(
            Send("core getd " + kDoc + "/obj:hSht:ID\\ \\ :long:" + shot + "/prop:" + property)["status"],
            "0")
            << property;

    // Media added to a layer by a script (a shot and its file), then the
    // file taken away by its address: the shot stays, without it.
    const fs::path clip = fDir / "clip.mov";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x90:rate=25 -t 1 "
                           "-pix_fmt yuv420p '" +
                           clip.string() + "'")
                              .c_str()),
              0)
        << "ffmpeg is missing";
    const int shots = std::stoi(Count(kDoc, "hSht"));
    const int onLayer = std::stoi(Count(layer3, "hSht"));
    EXPECT_EQ(Send("Hlvd ShM+ " + layer3 + " --param Path utf8 '" + clip.string() + "'")["status"], "0");
    EXPECT_EQ(Count(layer3, "hSht"), std::to_string(onLayer + 1));
    EXPECT_EQ(Count(kDoc, "hSht"), std::to_string(shots + 1)) << "the new shot, not its media as well";
    EXPECT_EQ(Send("Hlvd Med- " + kDoc + " --param Path utf8 '" + clip.string() + "'")["status"], "0");
    EXPECT_EQ(Count(kDoc, "hSht"), std::to_string(shots + 1));
    EXPECT_EQ(Send("Hlvd Med- " + kDoc + " --param Path utf8 '" + clip.string() + "'")["status"], "0");
    EXPECT_EQ(Count(layer3, "hSht"), std::to_string(onLayer + 1));
    EXPECT_EQ(Count(kDoc, "hSht"), std::to_string(shots + 1));

    // The programme's picture, as a PNG file of the programme canvas of a
    // new document: it takes the canvas size the outputs ask for, 1280 by
    // 720 while none asks for more.
    const fs::path snapshot = fDir / "programme.png";
    EXPECT_EQ(Send("Hlvd SSnp " + kDoc + " --param Toto utf8 '" + snapshot.string() + "'")["status"], "0");
    ASSERT_TRUE(fs::exists(snapshot));
    const std::string format =
        halvane_test::OutputOf("identify -format '%m %w %h' '" + snapshot.string() + "'");
    int width = 0, height = 0;
    char kind[8] = {};
    ASSERT_EQ(std::sscanf(format.c_str(), "%7s %d %d", kind, &width, &height), 3) << format;
    EXPECT_STREQ(kind, "PNG");
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    // A name that asks for JPEG gets JPEG data (identify reads what the bytes are, not the name).
    for (const char* name : {"programme.jpg", "programme.JPEG"}) {
        const fs::path jpeg = fDir / name;
        EXPECT_EQ(Send("Hlvd SSnp " + kDoc + " --param Toto utf8 '" + jpeg.string() + "'")["status"], "0");
        EXPECT_EQ(halvane_test::OutputOf("identify -format '%m %w %h' '" + jpeg.string() + "' 2>&1"),
                  "JPEG 1280 720")
            << name;
    }
    // A picture that cannot be written is no success.
    EXPECT_NE(Send("Hlvd SSnp " + kDoc + " --param Toto utf8 /no/such/folder/p.png")["status"], "0");
}

TEST_F(HalvaneScriptingTest, DocumentsAreSavedUnderTheirExtensionAndOpenAgainFromTheirPath) {
    Launch();
    ASSERT_EQ(WaitFor(kCountDocuments, "result", "1"), "1") << Unanswered();
    const std::string shot =
        Send("core getd " + kDoc + "/obj:hLay:indx:long:3/obj:hSht:indx:long:1/prop:ID\\ \\ ")["result"];
    ASSERT_FALSE(shot.empty());
    const std::string rename =
        "core setd " + kDoc + "/obj:hSht:ID\\ \\ :long:" + shot + "/prop:pnam --param data utf8 ";
    ASSERT_EQ(Send(rename + "'Opening Title'")["status"], "0");
    // Switcher > Transition Speed > Slowest (four titles right of File; the
    // speeds are the sixth item's submenu).
    const std::string window = halvane_test::OutputOf(
        "DISPLAY=" + fDisplay +
        " timeout 60 xdotool search --sync --onlyvisible --name 'Untitled 1' 2>/dev/null | head -1");
    ASSERT_FALSE(window.empty()) << "the document window did not show";
    const std::string id = window.substr(0, window.find('\n'));
    ASSERT_EQ(std::system(("DISPLAY=" + fDisplay + " xdotool windowactivate --sync " + id +
                           " mousemove --window " + id +
                           " 18 10 click 1 sleep 1 key --clearmodifiers --delay 150 Right Right Right Right "
                           "Down Down Down Down Down Right Return")
                              .c_str()),
              0);

    // Saving a document without a file answers at once and asks the user
    // for a name in a sheet; the name typed gets the document extension.
    const fs::path folder = fDir / "shows";
    fs::create_directories(folder);
    EXPECT_EQ(Send("core save " + kDoc)["status"], "0");
    const std::string sheet = WaitForDialog();
    ASSERT_FALSE(sheet.empty()) << "no save panel came";
    const std::string type = "DISPLAY=" + fDisplay + " xdotool windowactivate --sync " + sheet +
                             " key ctrl+a type --delay 20 '" + (folder / "Morning").string() + "'";
    ASSERT_EQ(std::system(type.c_str()), 0);
    ASSERT_EQ(std::system(("DISPLAY=" + fDisplay + " xdotool key Return").c_str()), 0);
    const fs::path saved = folder / "Morning.hlvd";
    for (int i = 0; i < 600 && !fs::exists(saved); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(folder))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"Morning.hlvd"});
    EXPECT_EQ(WaitFor("core getd " + kDoc + "/prop:pnam", "result", "Morning"), "Morning");
    EXPECT_NE(read_file(saved).find("Opening Title"), std::string::npos);
    // The transition's duration is written under the name the program gives
    // its id at start-up, not under the id's own four characters.
    EXPECT_NE(read_file(saved).find("gx_duration=\"4000000\""), std::string::npos) << read_file(saved);
    EXPECT_EQ(read_file(saved).find("gxDu="), std::string::npos);

    // A document with a file is saved in place, and the script hears of it.
    ASSERT_EQ(Send(rename + "'Closing Title'")["status"], "0");
    EXPECT_EQ(Send("core save " + kDoc)["status"], "0");
    EXPECT_NE(read_file(saved).find("Closing Title"), std::string::npos);
    const std::string onLayer = Count(kDoc + "/obj:hLay:indx:long:3", "hSht");
    EXPECT_EQ(TerminateAndWait(), 0) << "the program did not end on SIGTERM";
    EXPECT_FALSE(fs::exists(Config() / "Halvane Recovered Documents")) << "nothing was unsaved";

    // Opened from the desktop: the launcher entry's command with the file
    // for %f, that is the path on the command line, opens that document
    // with its shots.
    const std::string entry = read_file(kScriptedProgram.parent_path().parent_path() / "share" /
                                        "applications" / "net.orvelle.halvane.desktop");
    const size_t exec = entry.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << entry;
    const std::string command = entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6);
    EXPECT_EQ(command, "\"" + kScriptedProgram.string() + "\" %f");
    EXPECT_NE(entry.find("MimeType=application/x-halvane-document;"), std::string::npos);
    Launch({saved.string()}, 2);
    ASSERT_EQ(WaitFor(kCountDocuments, "result", "1"), "1") << read_file(Trace(2));
    EXPECT_EQ(WaitFor("core getd " + kDoc + "/prop:pnam", "result", "Morning"), "Morning");
    EXPECT_EQ(Send("core getd '" + kDoc + "/obj:hSht:name:utf8:Closing Title/prop:pnam'")["status"], "0");
    EXPECT_EQ(Count(kDoc + "/obj:hLay:indx:long:3", "hSht"), onLayer);

    // Opened from the desktop while the program runs: the second launch
    // hands the file to the running program and ends.
    fs::copy_file(saved, folder / "Evening.hlvd");
    pid_t second = Spawn({(folder / "Evening.hlvd").string()}, 3);
    int status = -1;
    for (int i = 0; i < 600 && waitpid(second, &status, WNOHANG) != second; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the second launch did not hand over: " << status;
    if (!WIFEXITED(status)) stop_child(second);
    EXPECT_EQ(WaitFor(kCountDocuments, "result", "2"), "2");
    EXPECT_EQ(Send("core getd obj:docu:name:utf8:Evening/prop:pnam")["status"], "0");
    // The open event itself: a file already open brings its window forward,
    // file addresses are understood, a missing file is refused.
    EXPECT_EQ(Send("aevt odoc - --param ---- utf8 'file://" + saved.string() + "'")["status"], "0");
    EXPECT_EQ(Send("aevt odoc - --param ---- utf8 '" + (folder / "Missing.hlvd").string() + "'")["status"],
              "-1728");
    EXPECT_EQ(Send(kCountDocuments)["result"], "2");
}

TEST_F(HalvaneScriptingTest, EndingWithUnsavedChangesKeepsRecoveryCopiesAndNeverHangs) {
    const fs::path recovery = Config() / "Halvane Recovered Documents";
    // Unsaved changes and nobody at the keyboard.
    Launch();
    ASSERT_EQ(WaitFor(kCountDocuments, "result", "1"), "1") << Unanswered();
    const std::string shot =
        Send("core getd " + kDoc + "/obj:hLay:indx:long:3/obj:hSht:indx:long:1/prop:ID\\ \\ ")["result"];
    const std::string rename =
        "core setd " + kDoc + "/obj:hSht:ID\\ \\ :long:" + shot + "/prop:pnam --param data utf8 ";
    ASSERT_EQ(Send(rename + "'Kept Title'")["status"], "0");
    const int status = TerminateAndWait();
    ASSERT_NE(status, -1) << "the program did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(read_file(recovery / "Untitled 1.hlvd").find("Kept Title"), std::string::npos);

    // The next start opens the copy again, in place of an empty document, with the change it kept.
    Launch({}, 2);
    ASSERT_EQ(WaitFor(kCountDocuments, "result", "1"), "1");
    EXPECT_EQ(Send("core getd " + kDoc + "/prop:pnam")["result"], "Untitled 1");
    const std::string again =
        Send("core getd " + kDoc + "/obj:hLay:indx:long:3/obj:hSht:indx:long:1/prop:ID\\ \\ ")["result"];
    EXPECT_EQ(Send("core getd " + kDoc + "/obj:hSht:ID\\ \\ :long:" + again + "/prop:pnam")["result"],
              "Kept Title");

    // The save question already on the screen when the signal comes: the recovered document,
    // changed again, is kept again, in its one copy.
    ASSERT_EQ(Send("core setd " + kDoc + "/obj:hSht:ID\\ \\ :long:" + again +
                   "/prop:pnam --param data utf8 'Second Title'")["status"],
              "0");
    EXPECT_EQ(Send("Quor Send window:1 --param cmd. utf8 cmd_close")["status"], "0");
    ASSERT_FALSE(WaitForDialog().empty()) << "the save question did not come";
    const int second = TerminateAndWait();
    ASSERT_NE(second, -1) << "the program did not end on SIGTERM while asking";
    EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0) << second;
    EXPECT_NE(read_file(recovery / "Untitled 1.hlvd").find("Second Title"), std::string::npos);
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(recovery))
        copies.push_back(entry.path().filename().string());
    EXPECT_EQ(copies, std::vector<std::string>{"Untitled 1.hlvd"});
}

TEST_F(HalvaneScriptingTest, AMediaFolderGivesOneShotAFileAndItsPictureGoesOnAir) {
    // A movie, a sound, a picture and a folder (which is no shot).
    const fs::path media = fDir / "media";
    fs::create_directories(media / "more");
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i ";
    ASSERT_EQ(std::system((make + "testsrc=size=160x90:rate=25 -t 1 -pix_fmt yuv420p '" +
                           (media / "clip.mp4").string() + "'")
                              .c_str()),
              0)
        << "ffmpeg is missing";
    ASSERT_EQ(std::system((make + "sine=frequency=440 -t 1 '" + (media / "tone.wav").string() + "'").c_str()),
              0);
    ASSERT_EQ(std::system(
                  (make + "color=c=0x1E90FF:size=320x240 -frames:v 1 '" + (media / "sky.png").string() + "'")
                      .c_str()),
              0);
    Launch({"-m", media.string()});
    ASSERT_EQ(WaitFor(kCountDocuments, "result", "1"), "1") << Unanswered();

    // One shot for each file, each on a layer of the document.
    std::map<std::string, int> layerOf;
    for (int layer = 1; layer <= 5; ++layer)
        for (const char* name : {"clip.mp4", "tone.wav", "sky.png", "more"})
            if (Send("core getd '" + kDoc + "/obj:hLay:indx:long:" + std::to_string(layer) +
                     "/obj:hSht:name:utf8:" + name + "/prop:ID  '")["status"] == "0")
                layerOf[name] = layer;
    EXPECT_EQ(layerOf.count("clip.mp4"), 1u);
    EXPECT_EQ(layerOf.count("tone.wav"), 1u);
    ASSERT_EQ(layerOf.count("sky.png"), 1u) << "the picture made no shot";
    EXPECT_EQ(layerOf.count("more"), 0u);

    // The picture's shot into the preview of its layer, then live: the
    // programme the engine renders shows its pixels.
    const std::string layer = kDoc + "/obj:hLay:indx:long:" + std::to_string(layerOf["sky.png"]);
    const std::string shot = layer + "/obj:hSht:name:utf8:sky.png";
    ASSERT_EQ(Send("core setd " + layer + "/prop:pSht --param data path '" + shot + "'")["status"], "0");
    EXPECT_EQ(WaitFor("core getd '" + shot + "/prop:prev'", "result", "true"), "true");
    ASSERT_EQ(Send("Hlvd Gogo " + layer)["status"], "0");
    ASSERT_EQ(WaitFor("core getd '" + shot + "/prop:live'", "result", "true"), "true");
    const fs::path snapshot = fDir / "programme.png";
    int red = -1, green = -1, blue = -1;
    // The first frames after the cut may still be the earlier picture.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::remove(snapshot);
        ASSERT_EQ(Send("Hlvd SSnp " + kDoc + " --param Toto utf8 '" + snapshot.string() + "'")["status"],
                  "0");
        const std::string pixel =
            halvane_test::OutputOf("convert '" + snapshot.string() +
                                   "' -format '%[fx:int(255*p{360,240}.r)] "
                                   "%[fx:int(255*p{360,240}.g)] %[fx:int(255*p{360,240}.b)]' info:");
        ASSERT_EQ(std::sscanf(pixel.c_str(), "%d %d %d", &red, &green, &blue), 3) << pixel;
        if (std::abs(red - 0x1E) <= 12 && std::abs(green - 0x90) <= 12 && std::abs(blue - 0xFF) <= 12) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NEAR(red, 0x1E, 12);
    EXPECT_NEAR(green, 0x90, 12);
    EXPECT_NEAR(blue, 0xFF, 12);
}

// A recording started and stopped by a script, with the programme's sound
// going to a file as to a sound card: the file lasts as long as the recording
// ran, each track alike, with no time before its start or after its stop.
TEST_F(HalvaneScriptingTest, ARecordingLastsAsLongAsItRan) {
    const fs::path recording = fDir / "recording.mp4";
    std::ofstream(fDir / "asound.conf") << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                                        << (fDir / "played.raw").string() << "\"\n  format \"raw\"\n}\n";
    // A show document as Output Settings saves it, with one output: the file.
    const fs::path show = fDir / "show.hlvd";
    std::ofstream(show)
        << "<document version=\"6\" os=\"macosx\">\n<gxm_state />\n<transition_data />\n<chroma_key_data />\n"
           "<advanced_output><output_list><output output_settings_complete=\"1\" output_id=\"file\" "
           "output_enabled=\"1\" output_type=\"1\" output_url=\""
        << recording.string()
        << "\" output_presetname=\"720p 30 fps\" unique_id=\"11\" output_guid=\"file\" runi=\"1\" />"
           "</output_list></advanced_output>\n<output_presets />\n<volume />\n<preview_volume />\n"
           "<auto_live />\n<flip_flop />\n<output_annotations />\n<transition_duration />\n<visual_style />\n"
           "<single_output />\n<media_directories />\n<layer_names />\n<layer_scales />\n<layer_visible />\n"
           "<sections />\n<aspectRatio />\n<shot_key_map />\n<shotsLiveWhenSaved />\n<source_sdk_settings "
           "/>\n"
           "<social_media />\n<assets />\n<xml_tag />\n<shots />\n</document>\n";
    Launch({show.string()}, 1, {{"ALSA_CONFIG_PATH", (fDir / "asound.conf").string()}});
    ASSERT_EQ(WaitFor(kCountDocuments, "result", "1"), "1") << Unanswered();

    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const Clock::time_point asked = Clock::now();
    ASSERT_EQ(Send("Hlvd BrD+ " + kDoc)["status"], "0");
    Clock::time_point began;
    for (int i = 0; i < 600; ++i) {
        std::error_code ignored;
        if (fs::file_size(recording, ignored) > 0 && !ignored) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    began = Clock::now();
    ASSERT_GT(fs::exists(recording) ? fs::file_size(recording) : 0, 0u) << "the recording did not begin";
    // Some seconds of recording, the length the file is measured against.
    while (seconds(Clock::now() - began) < 8.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Clock::time_point stopping = Clock::now();
    ASSERT_EQ(Send("Hlvd BrD- " + kDoc)["status"], "0");
    const Clock::time_point stopped = Clock::now();

    // Closed once ffprobe finds its length.
    const std::string probe =
        "ffprobe -v error -show_entries stream=codec_type,start_time,duration -of csv=p=0 '" +
        recording.string() + "' 2>/dev/null";
    std::string tracks;
    for (int i = 0; i < 600 && tracks.find("video,") == std::string::npos; ++i) {
        tracks = halvane_test::OutputOf(probe);
        if (tracks.find("video,") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(tracks.find("video,"), std::string::npos) << "the recording was not closed: " << tracks;
    const double longest = seconds(stopped - asked), shortest = seconds(stopping - began);
    std::printf("recording ran %.2f to %.2f s; tracks:\n%s", shortest, longest, tracks.c_str());
    std::istringstream lines(tracks);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        char kind[16] = {};
        double start = 0.0, duration = 0.0;
        if (std::sscanf(line.c_str(), "%15[^,],%lf,%lf", kind, &start, &duration) != 3) continue;
        ++count;
        EXPECT_LE(start + duration, longest + 1.0) << kind << " track: time the recording did not run";
        EXPECT_GE(duration, shortest - 1.0) << kind << " track: time the recording ran is missing";
    }
    EXPECT_GE(count, 1) << tracks;
    // An HD recording says which matrix its pictures were coded with, in the stream and the file.
    const std::string colour = halvane_test::OutputOf("ffprobe -v error -select_streams v:0 -show_entries "
                                                      "stream=color_space,color_primaries,color_transfer "
                                                      "-of csv=p=0 '" +
                                                      recording.string() + "' 2>/dev/null");
    EXPECT_EQ(colour.substr(0, colour.find('\n')), "bt709,bt709,bt709") << colour;
}

// The programme's pixels along one row of a snapshot, as R, G, B bytes; empty
// when the picture could not be read.
std::vector<uint8_t> row_of(const fs::path& picture, int y) {
    const std::string bytes =
        halvane_test::OutputOf("convert '" + picture.string() + "' -crop x1+0+" + std::to_string(y) +
                               " +repage -depth 8 rgb:- 2>/dev/null");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// 75% colour bars: three clips, the bars of HD pictures untagged (BT.709 by
// their height), small HD bars whose stream says BT.709, and SD bars untagged
// (BT.601), each live in turn: along a row through the bars, every bar shows
// as a run of pixels within a few code values of its true colour (191 or 0 in
// each channel). Decoded with the other matrix, magenta, red and yellow miss
// by 12 and more.
TEST_F(HalvaneScriptingTest, ColourBarsGoOnAirInTheirTrueColours) {
    struct Clip {
        const char* name;
        const char* source;
        const char* tags;
    };
    const Clip clips[] = {
        {"hd.mp4", "smptehdbars=size=1280x720", ""},
        {"tagged.mp4", "smptehdbars=size=640x360",
         " -colorspace bt709 -color_primaries bt709 -color_trc bt709"},
        {"sd.mp4", "smptebars=size=640x480", ""},
    };
    struct Bar {
        const char* name;
        int r, g, b;
    };
    const Bar bars[] = {{"grey", 191, 191, 191}, {"yellow", 191, 191, 0},  {"cyan", 0, 191, 191},
                        {"green", 0, 191, 0},    {"magenta", 191, 0, 191}, {"red", 191, 0, 0},
                        {"blue", 0, 0, 191}};
    constexpr int kTolerance = 5, kRun = 8;
    // How far the best run of kRun pixels along the row is from the bar's colour
    // (the largest channel difference in the run); 255 with no such run.
    auto miss = [](const std::vector<uint8_t>& row, const Bar& bar) {
        int best = 255;
        const int pixels = static_cast<int>(row.size() / 3);
        for (int x = 0; x + kRun <= pixels; ++x) {
            int worst = 0;
            for (int i = x; i < x + kRun; ++i)
                worst = std::max({worst, std::abs(row[3 * i] - bar.r), std::abs(row[3 * i + 1] - bar.g),
                                  std::abs(row[3 * i + 2] - bar.b)});
            best = std::min(best, worst);
        }
        return best;
    };
    int run = 0;
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        // A program of its own for each clip, whose one shot is all the programme shows.
        const fs::path media = fDir / ("bars" + std::to_string(++run));
        fs::create_directories(media);
        ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i " + std::string(clip.source) +
                               ":rate=30 -t 3 -c:v libx264 -preset ultrafast -qp 4 -pix_fmt yuv420p" +
                               clip.tags + " '" + (media / clip.name).string() + "'")
                                  .c_str()),
                  0)
            << "ffmpeg made no clip";
        Launch({"-m", media.string()}, run);
        ASSERT_EQ(WaitFor(kCountDocuments, "result", "1"), "1") << Unanswered();
        int layer = 0;
        for (int l = 1; l <= 5 && layer == 0; ++l)
            if (Send("core getd '" + kDoc + "/obj:hLay:indx:long:" + std::to_string(l) +
                     "/obj:hSht:name:utf8:" + clip.name + "/prop:ID  '")["status"] == "0")
                layer = l;
        ASSERT_NE(layer, 0) << "the clip made no shot";
        const std::string path = kDoc + "/obj:hLay:indx:long:" + std::to_string(layer);
        const std::string shot = path + "/obj:hSht:name:utf8:" + clip.name;
        ASSERT_EQ(Send("core setd " + path + "/prop:pSht --param data path '" + shot + "'")["status"], "0");
        ASSERT_EQ(WaitFor("core getd '" + shot + "/prop:prev'", "result", "true"), "true");
        ASSERT_EQ(Send("Hlvd Gogo " + path)["status"], "0");
        ASSERT_EQ(WaitFor("core getd '" + shot + "/prop:live'", "result", "true"), "true");

        // A row a quarter down the programme crosses the bars however the clip is fitted.
        const fs::path snapshot = fDir / "bars.png";
        std::vector<int> misses(std::size(bars), 255);
        // The first frames after the cut may still be black.
        for (int attempt = 0; attempt < 150; ++attempt) {
            fs::remove(snapshot);
            ASSERT_EQ(Send("Hlvd SSnp " + kDoc + " --param Toto utf8 '" + snapshot.string() + "'")["status"],
                      "0");
            const std::string height =
                halvane_test::OutputOf("identify -format '%h' '" + snapshot.string() + "'");
            const std::vector<uint8_t> row = row_of(snapshot, std::atoi(height.c_str()) / 4);
            bool all = !row.empty();
            for (size_t i = 0; i < std::size(bars); ++i) {
                misses[i] = miss(row, bars[i]);
                all = all && misses[i] <= kTolerance;
            }
            if (all) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (size_t i = 0; i < std::size(bars); ++i)
            EXPECT_LE(misses[i], kTolerance)
                << bars[i].name << " bar: the nearest run is off by " << misses[i];
        EXPECT_NE(TerminateAndWait(), -1) << "the program did not end on SIGTERM";
    }
}

} // namespace

namespace {

// The share of the screen's pixels within a few steps of the colour, from a
// picture of the whole screen; -1 when the picture could not be taken.
double share_of_colour(const std::string& screen, const fs::path& shot, const std::string& colour) {
    fs::remove(shot);
    if (std::system(("import -display " + screen + " -window root '" + shot.string() + "'").c_str()) != 0)
        return -1;
    const std::string share =
        halvane_test::OutputOf("convert '" + shot.string() + "' -fuzz 6% -fill white -opaque '" + colour +
                               "' -fill black +opaque white -format '%[fx:mean]' info:");
    return share.empty() ? -1 : std::atof(share.c_str());
}

} // namespace

TEST_F(HalvaneScriptingTest, TheProgrammeShowsFullScreenOnTheSecondScreenChosenInTheMenu) {
    // Two screens, as with a projector beside the desk's monitor.
    ASSERT_EQ(fDisplayServer.Start({"1280x800x24", true, SIGKILL, 10000, "1024x768x24"}), "");
    fDisplay = fDisplayServer.Name();
    const fs::path media = fDir / "media";
    fs::create_directories(media);
    ASSERT_EQ(
        std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=0x1E90FF:size=320x180 -frames:v 1 '" +
                     (media / "sky.png").string() + "'")
                        .c_str()),
        0)
        << "ffmpeg is missing";
    Launch({"-m", media.string()});
    ASSERT_EQ(WaitFor(kCountDocuments, "result", "1"), "1") << Unanswered();
    std::string layer, shot;
    for (int index = 1; index <= 5 && shot.empty(); ++index) {
        const std::string candidate = kDoc + "/obj:hLay:indx:long:" + std::to_string(index);
        if (Send("core getd '" + candidate + "/obj:hSht:name:utf8:sky.png/prop:ID  '")["status"] == "0") {
            layer = candidate;
            shot = candidate + "/obj:hSht:name:utf8:sky.png";
        }
    }
    ASSERT_FALSE(shot.empty()) << "the picture made no shot";
    ASSERT_EQ(Send("core setd " + layer + "/prop:pSht --param data path '" + shot + "'")["status"], "0");
    ASSERT_EQ(Send("Hlvd Gogo " + layer)["status"], "0");
    ASSERT_EQ(WaitFor("core getd '" + shot + "/prop:live'", "result", "true"), "true");

    const std::string window = halvane_test::OutputOf(
        "DISPLAY=" + fDisplay +
        " timeout 60 xdotool search --sync --onlyvisible --name 'Untitled 1' 2>/dev/null | head -1");
    ASSERT_FALSE(window.empty()) << "the document window did not show";
    const std::string id = window.substr(0, window.find('\n'));
    // Outputs is three titles left of File (past Help and Window); its
    // second-last item holds the displays: first "off", then the other screens.
    const auto choose = [&](const std::string& keys) {
        ASSERT_EQ(
            std::system(
                ("DISPLAY=" + fDisplay + " xdotool windowactivate --sync " + id + " mousemove --window " +
                 id + " 18 10 click 1 sleep 1 key --clearmodifiers --delay 150 Left Left Left Up Up Right " +
                 keys)
                    .c_str()),
            0);
    };
    const std::string second = fDisplay + ".1";
    const fs::path picture = fDir / "second_screen.png";
    EXPECT_LT(share_of_colour(second, picture, "#1E90FF"), 0.05)
        << "the second screen shows the picture already";

    choose("Down Return");
    // A window covers the whole second screen with the live picture,
    // stretched over it as one quad: the 16:9 canvas fills the 4:3 screen.
    double share = -1;
    for (int attempt = 0; attempt < 150 && share < 0.97; ++attempt) {
        share = share_of_colour(second, picture, "#1E90FF");
        if (share < 0.97) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::string tree = halvane_test::OutputOf("xwininfo -display " + second + " -root -tree");
    EXPECT_NE(tree.find("1024x768+0+0"), std::string::npos) << tree;
    if (const char* keep = std::getenv("HALVANE_KEEP_SHOTS"))
        fs::copy_file(picture, fs::path(keep) / picture.filename(), fs::copy_options::overwrite_existing);
    EXPECT_GE(share, 0.97) << "the programme does not fill the second screen";
    // The main screen keeps its windows: the picture is not mirrored there full screen.
    EXPECT_LT(share_of_colour(fDisplay + ".0", fDir / "first_screen.png", "#1E90FF"), 0.5);

    // "off" closes it again.
    choose("Return");
    for (int attempt = 0; attempt < 150 && share >= 0.05; ++attempt) {
        share = share_of_colour(second, picture, "#1E90FF");
        if (share >= 0.05) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_LT(share, 0.05) << "the external display stayed open";
    EXPECT_EQ(TerminateAndWait() & 0x7f, 0) << "the program did not end on its own";
}
