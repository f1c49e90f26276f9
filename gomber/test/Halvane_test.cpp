// The real program, started as a process of its own on a private display
// server, each run in its own application folder, Preferences folder and
// trace log: start-up order, start-up failures, the crash marker, quitting,
// command-line switches and the preference file.
#include "HalvaneDriver.h"
#include "HalvaneProcess.h"
#include "eAppInfo.h"
#include "gxDocument.h"
#include "roBufferGroup.h"
#include "roRendererFactory.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kAppContents = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents";

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// An empty document file as the program saves it.
void write_document(const fs::path& path) {
    fs::create_directories(path.parent_path());
    gxDocument::RegisterKeyNames();
    eAppInfo* info = new eAppInfo;
    info->Record().SetCString("documentExtension", "hlvd");
    gxDocument doc(info);
    info->Release();
    roRendererFactory factory;
    roBufferGroup* group = new roBufferGroup;
    EXPECT_EQ(doc.Initialize(group, &factory, nullptr), 0);
    group->Release();
    EXPECT_EQ(doc.SaveAs(path.c_str()), 0);
}

// The messages of the trace lines, without time and thread prefix.
std::vector<std::string> trace_lines(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find(prefix);
        if (at != std::string::npos) out.push_back(line.substr(at + prefix.size()));
    }
    return out;
}

class HalvaneProgramTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A window manager, so that an alert takes the keyboard as on a desktop.
        const std::string failure = sServer.Start({.screen = "1280x800x24", .windowManager = true});
        ASSERT_EQ(failure, "");
        sDisplay = sServer.Name();
    }
    static std::string Capture(const std::string& command) { return halvane_test::OutputOf(command); }
    // Waits for the application's alert on the screen and answers it with
    // the default button, as a user would: true when there was one. The alert
    // is told from the program's other windows (splash, document window) by
    // its dialog type, so a window that maps first is never answered instead.
    static bool AnswerAlert(const char* key = "Return") {
        const std::string display = "DISPLAY=" + sDisplay;
        for (int attempt = 0; attempt < 600; ++attempt) {
            std::string ids = Capture(display + " xdotool search --onlyvisible --class Halvane 2>/dev/null");
            size_t start = 0;
            while (start < ids.size()) {
                size_t end = ids.find('\n', start);
                if (end == std::string::npos) end = ids.size();
                const std::string id = ids.substr(start, end - start);
                start = end + 1;
                if (id.empty()) continue;
                const std::string type =
                    Capture("xprop -display " + sDisplay + " -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null");
                if (type.find("_NET_WM_WINDOW_TYPE_DIALOG") == std::string::npos) continue;
                std::string answer = display + " xdotool windowactivate --sync " + id + " key " + key;
                return std::system(answer.c_str()) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    static void TearDownTestSuite() {
        sServer.Stop();
        sDisplay.clear();
    }

    void SetUp() override {
        ASSERT_FALSE(sDisplay.empty());
        ASSERT_TRUE(fs::exists(kAppContents / "Linux" / "Halvane")) << "the program is not built";
        char tmpl[] = "/tmp/halvane_program_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        // A private application folder: the program itself (by a link, so its
        // path leads here) and a copy of the resources that a test may spoil.
        fs::create_directories(fDir / "Halvane.app/Contents/Linux");
        fs::create_symlink(kAppContents / "Linux" / "Halvane", fDir / "Halvane.app/Contents/Linux/Halvane");
        fs::copy(kAppContents / "Resources", Resources(), fs::copy_options::recursive);
        fs::create_directories(fDir / "Halvane.app/Contents/PlugIns");
        // The view modules every installation has: the document window is built from them.
        for (const char* module : {"Widgets.so", "Vistrel.bundle"}) {
            ASSERT_TRUE(fs::exists(kAppContents / "PlugIns" / module)) << module << " is not built";
            fs::create_symlink(kAppContents / "PlugIns" / module,
                               fDir / "Halvane.app/Contents/PlugIns" / module);
        }
        fs::create_directories(Config());
        // A sound output that plays into nothing, as a desktop has one.
        std::ofstream(fDir / "sound.conf") << "pcm.!default {\n  type null\n}\n";
    }
    void TearDown() override { fs::remove_all(fDir); }

    fs::path Resources() const { return fDir / "Halvane.app/Contents/Resources"; }
    fs::path Config() const { return fDir / "config"; }
    fs::path Prefs() const { return Config() / "net.orvelle.halvane.xml"; }
    fs::path Marker() const { return Config() / "halvane_check_crash.txt"; }
    fs::path Trace(int run) const { return fDir / ("trace" + std::to_string(run) + ".txt"); }

    // Starts the program; the trace log of this run is Trace(run).
    pid_t Start(int run, const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& extraEnv = {}) {
        std::string program = (fDir / "Halvane.app/Contents/Linux/Halvane").string();
        std::string traceName = Trace(run).string().substr(std::string("/tmp/").size());
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::pair<std::string, std::string>> env{
            {"DISPLAY", sDisplay},
            {"QT_QPA_PLATFORM", "xcb"},
            {"XDG_CONFIG_HOME", Config().string()},
            {"XDG_DATA_HOME", (fDir / "data").string()},
            {"XDG_RUNTIME_DIR", fDir.string()},
            {"ALSA_CONFIG_PATH", (fDir / "sound.conf").string()},
            {"HALVANE_TRACE_LOG_NAME", traceName}};
        // A setting given replaces the harness's own.
        for (const auto& given : extraEnv) {
            auto same =
                std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == given.first; });
            if (same != env.end())
                same->second = given.second;
            else
                env.push_back(given);
        }
        return halvane_test::SpawnQuiet(argv, {env, SIGKILL, -1, {}});
    }
    // Waits until the trace holds the text or the program ended; true for the text.
    bool WaitFor(pid_t pid, int run, const std::string& text) {
        for (int i = 0; i < 1200; ++i) {
            if (read_text(Trace(run)).find(text) != std::string::npos) return true;
            if (waitpid(pid, &fStatus, WNOHANG) == pid) {
                fEnded = true;
                return read_text(Trace(run)).find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The exit status of the process (after a signal when one is given).
    int Finish(pid_t pid, int signal) {
        if (!fEnded) {
            if (signal) kill(pid, signal);
            waitpid(pid, &fStatus, 0);
        }
        fEnded = false;
        return fStatus;
    }
    // Runs to the end of the launch and quits: the exit status.
    int RunAndQuit(int run, const std::vector<std::string>& args) {
        pid_t pid = Start(run, args);
        EXPECT_TRUE(WaitFor(pid, run, "launch finished")) << read_text(Trace(run));
        return Finish(pid, SIGTERM);
    }

    static inline halvane_test::DisplayServer sServer;
    static inline std::string sDisplay;
    fs::path fDir;
    int fStatus = -1;
    bool fEnded = false;
};

TEST_F(HalvaneProgramTest, StartsInOrderAndQuitsCleanly) {
    int status = RunAndQuit(1, {});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log = read_text(Trace(1));
    EXPECT_EQ(trace_lines(log, "startup step: "), (std::vector<std::string>{"initialize",
                                                                            "string names",
                                                                            "preferences",
                                                                            "destination manager",
                                                                            "application base",
                                                                            "encoder presets",
                                                                            "sources manager",
                                                                            "source plug-ins",
                                                                            "document type",
                                                                            "shot templates",
                                                                            "private titles",
                                                                            "plug-in bundles",
                                                                            "optional GUI descriptions",
                                                                            "main GUI descriptions",
                                                                            "dialogs",
                                                                            "output plug-ins",
                                                                            "renderer factories",
                                                                            "title fonts",
                                                                            "title search paths",
                                                                            "minimum system",
                                                                            "video buffer group",
                                                                            "audio buffer group",
                                                                            "media system",
                                                                            "window placement",
                                                                            "preferences applied",
                                                                            "pending pictures",
                                                                            "placeholder pictures",
                                                                            "canvas frame rate"}));
    EXPECT_EQ(trace_lines(log, "shutdown step: "),
              (std::vector<std::string>{"full screen", "buffer groups", "window placement", "crash marker",
                                        "framework"}));
    EXPECT_NE(log.find("document window open"), std::string::npos);
    EXPECT_NE(log.find("Application Type: 64-bit"), std::string::npos);
    // The core module closes the log last.
    EXPECT_EQ(trace_lines(log, "------").size(), 1u);
    EXPECT_EQ(log.find("startup_fail"), std::string::npos);
    EXPECT_FALSE(fs::exists(Marker()));
    // The preferences were written back in the current layout, with what quitting stores.
    std::string prefs = read_text(Prefs());
    EXPECT_NE(prefs.find("<preferences"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("version=\"1\""), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("audio_panel"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("window_information"), std::string::npos) << prefs;
}

// The main registration list finds every component it names: the ones of the media library and
// the H.264 fan-out compressor, which the program adds from its own library. A missing one would
// be reported on the media library's system log, kept here in a file.
TEST_F(HalvaneProgramTest, TheRegistrationListFindsEveryComponentItNames) {
    const fs::path systemLog = fDir / "system.log";
    fs::create_directories(Config());
    std::ofstream(Config() / "net.orvelle.system.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>LogLevel</key><integer>2</integer>\n<key>LogFile</key><string>"
        << systemLog.string() << "</string>\n</dict>\n</plist>\n";
    const int status = RunAndQuit(1, {});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = read_text(systemLog);
    EXPECT_EQ(log.find("not in this build"), std::string::npos) << log;
}

TEST_F(HalvaneProgramTest, MediaClocksTickWhileTheProgramRuns) {
    pid_t pid = Start(1, {});
    ASSERT_TRUE(WaitFor(pid, 1, "launch finished")) << read_text(Trace(1));
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::string name = read_text(task.path() / "comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        names.push_back(name);
    }
    for (const char* clock : {"master clock", "display clock", "preview clock"})
        EXPECT_EQ(std::count(names.begin(), names.end(), clock), 1) << clock;
    const int status = Finish(pid, SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(HalvaneProgramTest, StartupFailuresShowTheAlertAndShutDown) {
    struct Case {
        const char* key;
        std::function<void(const fs::path&)> spoil;
    } cases[] = {
        {"startup_export_xml", [](const fs::path& r) { fs::remove(r / "encoder_presets.xml"); }},
        {"startup_rsrc_damaged",
         [](const fs::path& r) { write_text(r / "veil_private.xml", "<veil_private/>"); }},
        {"startup_halvane_xml", [](const fs::path& r) { fs::remove(r / "sns_socialMedia_gui.xml"); }},
        {"startup_dialogs_xml", [](const fs::path& r) { fs::remove(r / "dialogs_gui.xml"); }},
    };
    int run = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        fs::remove_all(Resources());
        fs::copy(kAppContents / "Resources", Resources(), fs::copy_options::recursive);
        c.spoil(Resources());
        pid_t pid = Start(++run, {});
        ASSERT_TRUE(WaitFor(pid, run, "startup_fail: ")) << read_text(Trace(run));
        EXPECT_TRUE(AnswerAlert());
        // Once the alert is answered the program ends by itself.
        ASSERT_TRUE(WaitFor(pid, run, "------")) << read_text(Trace(run));
        int status = Finish(pid, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string log = read_text(Trace(run));
        EXPECT_EQ(trace_lines(log, "startup_fail: "), std::vector<std::string>{c.key});
        EXPECT_EQ(log.find("document window open"), std::string::npos);
        EXPECT_EQ(trace_lines(log, "shutdown step: ").size(), 5u);
        EXPECT_FALSE(fs::exists(Marker()));
    }
}

TEST_F(HalvaneProgramTest, CrashMarkerOfAKilledRunIsFoundOnce) {
    // The support assistant of this installation notes that it was started, and with what.
    const fs::path assistant = Resources() / "Helvory.app/Contents/Linux/Helvory";
    ASSERT_TRUE(fs::exists(assistant)) << "the support assistant is not built";
    fs::remove(assistant);
    write_text(assistant, "#!/bin/sh\necho \"started $#\" >> '" + (fDir / "assistant.txt").string() + "'\n");
    fs::permissions(assistant, fs::perms::owner_all);
    pid_t pid = Start(1, {});
    ASSERT_TRUE(WaitFor(pid, 1, "launch finished"));
    EXPECT_TRUE(fs::exists(Marker()));
    Finish(pid, SIGKILL);
    EXPECT_TRUE(fs::exists(Marker()));

    // The offer of the support assistant holds nothing up: the launch ends
    // (a script may drive the program) while it waits for its answer.
    pid = Start(2, {});
    ASSERT_TRUE(WaitFor(pid, 2, "crash marker found")) << read_text(Trace(2));
    ASSERT_TRUE(WaitFor(pid, 2, "launch finished")) << "the launch waits for the offer's answer";
    EXPECT_EQ(read_text(Trace(2)).find("support assistant offered"), std::string::npos);
    EXPECT_FALSE(fs::exists(fDir / "assistant.txt"));
    EXPECT_TRUE(AnswerAlert());
    EXPECT_TRUE(WaitFor(pid, 2, "support assistant offered"));
    // Yes starts the assistant, without arguments.
    EXPECT_TRUE(
        halvane_test::WaitUntil([&] { return read_text(fDir / "assistant.txt") == "started 0\n"; }, 60))
        << read_text(fDir / "assistant.txt") << read_text(Trace(2));
    EXPECT_EQ(Finish(pid, SIGTERM), 0);
    EXPECT_FALSE(fs::exists(Marker()));

    EXPECT_EQ(RunAndQuit(3, {}), 0);
    EXPECT_EQ(read_text(Trace(3)).find("crash marker found"), std::string::npos);
    EXPECT_EQ(read_text(fDir / "assistant.txt"), "started 0\n");
}

// Notices of the launch (no sound output, another user running the program)
// go to the trace log and beside the document window; the launch, whether a
// user or a script started it, never waits for them.
TEST_F(HalvaneProgramTest, LaunchNoticesHoldNothingUp) {
    // Another login's program: a process of that name owned by another user.
    const fs::path other = fs::path("/tmp") / ("halvane_other_" + std::to_string(getpid()));
    fs::create_directories(other);
    fs::permissions(other, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file("/bin/sleep", other / "Halvane", fs::copy_options::overwrite_existing);
    fs::create_directories(fDir / "media");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool noSound;
        bool otherUser;
    } cases[] = {
        {"no sound", {}, true, false},
        {"no sound, scripted start", {"-m", (fDir / "media").string()}, true, false},
        {"another user", {}, false, true},
        {"neither", {}, false, false},
    };
    // A machine whose ALSA knows no device at all.
    write_text(fDir / "nosound.conf", "# no devices\n");
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t user = -1;
        if (c.otherUser) {
            user = halvane_test::SpawnQuiet({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                             (other / "Halvane").string(), "600"},
                                            {{}, SIGKILL, -1, {}});
            ASSERT_TRUE(halvane_test::WaitUntil(
                [&] { return read_text("/proc/" + std::to_string(user) + "/comm") == "Halvane\n"; }, 30))
                << "setpriv could not start a process as another user";
        }
        std::vector<std::pair<std::string, std::string>> env;
        if (c.noSound) env.push_back({"ALSA_CONFIG_PATH", (fDir / "nosound.conf").string()});
        const pid_t pid = Start(++run, c.args, env);
        EXPECT_TRUE(WaitFor(pid, run, "launch finished")) << read_text(Trace(run));
        const std::string log = read_text(Trace(run));
        EXPECT_EQ(log.find("NOTICE: No sound output") != std::string::npos, c.noSound) << log;
        EXPECT_EQ(log.find("NOTICE: Another user is running Halvane") != std::string::npos, c.otherUser)
            << log;
        EXPECT_NE(log.find("document window open"), std::string::npos);
        // The notices are on the screen, unanswered, while the program runs on.
        if (c.noSound || c.otherUser) {
            EXPECT_TRUE(AnswerAlert());
        }
        EXPECT_EQ(Finish(pid, SIGTERM), 0);
        if (user > 0) halvane_test::StopChild(user);
    }
    fs::remove_all(other);
}

// Holding Control and Shift while the program starts: no devices this run,
// and the user is told once the document window is open.
TEST_F(HalvaneProgramTest, ControlAndShiftHeldAtLaunchLeaveTheDevicesOut) {
    const std::string display = "DISPLAY=" + sDisplay;
    ASSERT_EQ(std::system((display + " xdotool keydown ctrl+shift").c_str()), 0);
    const pid_t pid = Start(1, {});
    const bool seen = WaitFor(pid, 1, "control and shift held");
    ASSERT_EQ(std::system((display + " xdotool keyup ctrl+shift").c_str()), 0);
    ASSERT_TRUE(seen) << read_text(Trace(1));
    // The warning waits for its answer; the launch ends after it.
    EXPECT_TRUE(AnswerAlert());
    EXPECT_TRUE(WaitFor(pid, 1, "launch finished")) << read_text(Trace(1));
    EXPECT_EQ(Finish(pid, SIGTERM), 0);

    // Without the keys nothing is left out.
    EXPECT_EQ(RunAndQuit(2, {}), 0);
    EXPECT_EQ(read_text(Trace(2)).find("control and shift held"), std::string::npos);
}

TEST_F(HalvaneProgramTest, OutputPlugInsInThePlugInsFolderAreLoaded) {
    const fs::path built = kAppContents / "PlugIns/Outputs/OutputSDK/Deckpour";
    ASSERT_TRUE(fs::exists(built / "output_description.xml")) << "the card output plug-in is not built";
    fs::create_directories(fDir / "Halvane.app/Contents/PlugIns/Outputs/OutputSDK");
    fs::create_directory_symlink(built, fDir / "Halvane.app/Contents/PlugIns/Outputs/OutputSDK/Deckpour");
    EXPECT_EQ(RunAndQuit(1, {}), 0);
    EXPECT_NE(read_text(Trace(1)).find("output plug-in loaded: BlackMagic"), std::string::npos)
        << read_text(Trace(1));
}

TEST_F(HalvaneProgramTest, CommandLineSwitchesAct) {
    write_document(fDir / "show.hlvd");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    } cases[] = {
        {{}, {"command line: kiosk=0 restart_mic=0"}, {"system device flag set", "buffering diagnostics on"}},
        {{"-systemdeviceblackmagic", "1", "-logbuffering", "1"},
         {"system device flag set", "buffering diagnostics on"},
         {}},
        {{"-logbuffering", "0", "-systemdeviceblackmagic"},
         {},
         {"system device flag set", "buffering diagnostics on"}},
        {{"-k", "-restartmiconbroadcast", "0"}, {"command line: kiosk=1 restart_mic=1"}, {}},
        {{"-f", (fDir / "show.hlvd").string()}, {"document opened: " + (fDir / "show.hlvd").string()}, {}},
        {{"-psn_0_12345", (fDir / "missing.hlvd").string()}, {}, {"document opened"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        EXPECT_EQ(RunAndQuit(++run, c.args), 0);
        std::string log = read_text(Trace(run));
        for (const std::string& e : c.expected)
            EXPECT_NE(log.find(e), std::string::npos) << e << "\n" << log;
        for (const std::string& a : c.absent)
            EXPECT_EQ(log.find(a), std::string::npos) << a;
    }
    // The opened document is the most recent one now, in the desktop's list too.
    EXPECT_NE(read_text(Prefs()).find("show.hlvd"), std::string::npos);
    const std::string desktop = read_text(fDir / "data" / "recently-used.xbel");
    EXPECT_NE(desktop.find("href=\"file://" + (fDir / "show.hlvd").string() + "\""), std::string::npos)
        << desktop;
    EXPECT_NE(desktop.find("application/x-halvane-document"), std::string::npos) << desktop;
    // The first run's new trace log names the processor's speed where the system tells it.
    const bool speedKnown = read_text("/proc/cpuinfo").find("cpu MHz") != std::string::npos ||
                            fs::exists("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (speedKnown) {
        EXPECT_NE(read_text(Trace(1)).find("CPU MHz="), std::string::npos) << read_text(Trace(1));
    }
}

TEST_F(HalvaneProgramTest, MediaFoldersThatHoldNothingOrFilesThatDoNotOpenStillOpenADocument) {
    // The media-file and still-picture plug-ins, as every installation has them.
    for (const char* module : {"Spoolet.bundle", "Imagrin.bundle"}) {
        ASSERT_TRUE(fs::exists(kAppContents / "PlugIns" / module)) << module << " is not built";
        fs::create_symlink(kAppContents / "PlugIns" / module, fDir / "Halvane.app/Contents/PlugIns" / module);
    }
    // One picture that opens among many files that do not: a truncated
    // picture, text under a picture's name and a great many notes.
    const fs::path many = fDir / "many";
    fs::create_directories(many);
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=64x48 -frames:v 1 '" +
                           (many / "good.png").string() + "'")
                              .c_str()),
              0)
        << "ffmpeg is missing";
    const std::string png = read_text(many / "good.png");
    write_text(many / "truncated.png", png.substr(0, png.size() / 3));
    write_text(many / "words.jpg", "no picture here\n");
    constexpr int kNotes = 1500;
    for (int i = 0; i < kNotes; ++i)
        write_text(many / ("note" + std::to_string(i) + ".txt"), "");
    fs::create_directories(fDir / "empty");

    pid_t pid = Start(1, {"-m", many.string()});
    const std::string summary = "media folder: 1 added, " + std::to_string(kNotes + 2) + " not opened";
    ASSERT_TRUE(WaitFor(pid, 1, summary)) << summary;
    // One alert for all of them, answered as a user would.
    EXPECT_TRUE(AnswerAlert());
    EXPECT_TRUE(WaitFor(pid, 1, "launch finished"));
    std::string log = read_text(Trace(1));
    EXPECT_NE(log.find("document window open"), std::string::npos);
    EXPECT_NE(log.find("good.png added (0)"), std::string::npos);
    EXPECT_EQ(Finish(pid, SIGTERM), 0);

    // A folder with nothing in it, and one that is not there: an empty document, no alert.
    const struct {
        fs::path folder;
        std::vector<std::string> listed;
    } cases[] = {{fDir / "empty", {"0 added, 0 not opened"}}, {fDir / "nowhere", {}}};
    int run = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        pid = Start(++run, {"-m", c.folder.string()});
        EXPECT_TRUE(WaitFor(pid, run, "launch finished")) << read_text(Trace(run));
        log = read_text(Trace(run));
        EXPECT_NE(log.find("document window open"), std::string::npos);
        EXPECT_EQ(trace_lines(log, "media folder: "), c.listed);
        EXPECT_EQ(Finish(pid, SIGTERM), 0);
    }
}

TEST_F(HalvaneProgramTest, PreferencesAreConvertedAndDamageIsKeptAside) {
    // An older layout: no version, performance keys under their old names.
    write_text(Prefs(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences>\n<performance "
               "gx_performance_preview_fps=\"0\" />\n<performance_extra keep=\"1\" />\n</preferences>\n");
    EXPECT_EQ(RunAndQuit(1, {}), 0);
    std::string converted = read_text(Prefs());
    EXPECT_NE(converted.find("version=\"1\""), std::string::npos) << converted;
    EXPECT_NE(converted.find("performance_preview_fps"), std::string::npos) << converted;
    EXPECT_EQ(converted.find("gx_performance_preview_fps"), std::string::npos) << converted;
    EXPECT_NE(converted.find("performance_extra"), std::string::npos) << converted;

    // A damaged file: the program starts with defaults and the file is kept aside.
    const std::string damaged = "<preferences version=\"1\"><general pref_max_reconnect=\"4\"";
    write_text(Prefs(), damaged);
    EXPECT_EQ(RunAndQuit(2, {}), 0);
    EXPECT_EQ(read_text(Config() / "net.orvelle.halvane.xml.damaged"), damaged);
    EXPECT_NE(read_text(Prefs()).find("version=\"1\""), std::string::npos);

    // No file at all: the legacy file of the group folder is read.
    fs::remove(Prefs());
    write_text(Config() / "Quor Software" / "Halvane Preferences",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences version=\"1\">\n<legacy_group "
               "from_legacy=\"1\" />\n</preferences>\n");
    EXPECT_EQ(RunAndQuit(3, {}), 0);
    EXPECT_NE(read_text(Prefs()).find("from_legacy"), std::string::npos) << read_text(Prefs());
}

TEST_F(HalvaneProgramTest, UpdateCheckRunsAtStartUntilANewerVersionIsSeen) {
    // The update server: Python's file server over a folder laid out as the server's.
    write_text(fDir / "updates/updater/halvane/update-mac.xml",
               "<Update><LatestVersion>6.9.1</LatestVersion><UpdateUrl>https://dl.invalid/6.9.1</UpdateUrl></"
               "Update>");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], 1);
        int log = open((fDir / "updates.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 2);
        execlp("python3", "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
               (fDir / "updates").c_str(), "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string banner;
    char c;
    while (banner.find(") ...") == std::string::npos && read(fds[0], &c, 1) == 1)
        banner += c;
    close(fds[0]);
    const size_t at = banner.find(" port ");
    ASSERT_NE(at, std::string::npos) << "python3 could not start the update server: " << banner;
    const int port = std::atoi(banner.c_str() + at + 6);
    setenv("HALVANE_UPDATE_BASE_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    auto requests = [&] {
        std::string log = read_text(fDir / "updates.log");
        size_t n = 0;
        for (size_t p = log.find("GET /updater/halvane/update-mac.xml"); p != std::string::npos;
             p = log.find("GET /updater/halvane/update-mac.xml", p + 1))
            ++n;
        return n;
    };

    pid_t pid = Start(1, {});
    ASSERT_TRUE(WaitFor(pid, 1, "launch finished")) << read_text(Trace(1));
    bool seen = false;
    for (int i = 0; i < 1200 && !seen; ++i) {
        seen = read_text(Prefs()).find("6.9.1") != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The document window offers the newer version; the user declines.
    EXPECT_TRUE(AnswerAlert("Escape"));
    EXPECT_EQ(Finish(pid, SIGTERM), 0);
    EXPECT_TRUE(seen) << read_text(Prefs());
    EXPECT_NE(read_text(Prefs()).find("https://dl.invalid/6.9.1"), std::string::npos);
    EXPECT_EQ(requests(), 1u);

    // A newer version is known now: the next start asks the server no more,
    // and the window offers the version again.
    pid = Start(2, {});
    EXPECT_TRUE(AnswerAlert("Escape"));
    EXPECT_TRUE(WaitFor(pid, 2, "launch finished")) << read_text(Trace(2));
    EXPECT_EQ(Finish(pid, SIGTERM), 0);
    EXPECT_EQ(requests(), 1u);
    unsetenv("HALVANE_UPDATE_BASE_URL");
    halvane_test::StopChild(server);
}

} // namespace

// The document window as a user sees it: with the program's view modules its
// program and preview monitors are video surfaces, drawn black while nothing
// is live, and the window's glass made them without complaint.
TEST_F(HalvaneProgramTest, TheDocumentWindowShowsItsVideoMonitors) {
    const pid_t pid = Start(1, {});
    ASSERT_TRUE(WaitFor(pid, 1, "launch finished")) << read_text(Trace(1));
    const std::string display = "DISPLAY=" + sDisplay;
    const std::string window =
        Capture(display +
                " timeout 60 xdotool search --sync --onlyvisible --name 'Untitled 1' 2>/dev/null | head -1");
    ASSERT_FALSE(window.empty()) << read_text(Trace(1));
    // Frames reach the monitors a moment after the window shows.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const fs::path shot = fDir / "document_window.png";
    const std::string id = window.substr(0, window.find('\n'));
    ASSERT_EQ(std::system((display + " import -window " + id + " " + shot.string()).c_str()), 0);
    // Pure black pixels: the two monitors at their smallest are 240 by 135 each;
    // nothing else in the window is drawn that dark over such an area.
    const std::string black = Capture("convert " + shot.string() +
                                      " -fill white +opaque black -fill black -opaque black -format "
                                      "'%[fx:round(w*h*(1-mean))]' info:");
    ASSERT_FALSE(black.empty());
    EXPECT_GE(std::stol(black), 2L * 240 * 135) << "the monitors are not drawn";
    const std::string log = read_text(Trace(1));
    EXPECT_EQ(log.find("main window video views not made"), std::string::npos) << log;
    if (const char* keep = std::getenv("HALVANE_KEEP_SHOTS"))
        fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
    const int status = Finish(pid, SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The document window's menu bar, driven as a user drives it: menus opened by
// a click on their title, items chosen with the keyboard or by their hot keys,
// each checked by what it does.
namespace {

// The first visible window whose title matches the pattern, waited for; empty
// when none showed within a minute.
std::string wait_for_window(const std::string& display, const std::string& pattern) {
    const std::string found = halvane_test::OutputOf(
        "DISPLAY=" + display + " timeout 60 xdotool search --sync --onlyvisible --name '" + pattern +
        "' 2>/dev/null | head -1");
    return found.substr(0, found.find('\n'));
}

// Whether a window matching the pattern is visible now.
bool window_shown(const std::string& display, const std::string& pattern) {
    return !halvane_test::OutputOf("DISPLAY=" + display + " xdotool search --onlyvisible --name '" + pattern +
                                   "' 2>/dev/null")
                .empty();
}

// Whether one of the program's menus is open on the screen: a visible window
// of the program that the toolkit marks as a drop-down or pop-up menu.
bool menu_open(const std::string& display) {
    std::istringstream ids(halvane_test::OutputOf(
        "DISPLAY=" + display + " xdotool search --onlyvisible --class Halvane 2>/dev/null"));
    std::string id;
    while (std::getline(ids, id)) {
        if (id.empty()) continue;
        const std::string type = halvane_test::OutputOf("xprop -display " + display + " -id " + id +
                                                        " _NET_WM_WINDOW_TYPE 2>/dev/null");
        if (type.find("_MENU") != std::string::npos) return true;
    }
    return false;
}

bool wait_until_true(const std::function<bool()>& condition) {
    for (int i = 0; i < 1200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Sends keys to the window as the user types them.
void type_keys(const std::string& display, const std::string& window, const std::string& keys) {
    ASSERT_EQ(std::system(("DISPLAY=" + display + " xdotool windowactivate --sync " + window +
                           " key --clearmodifiers --delay 120 " + keys)
                              .c_str()),
              0);
}

// A click on the first title of the window's menu bar, the File menu.
void click_file_menu(const std::string& display, const std::string& window) {
    ASSERT_EQ(std::system(("DISPLAY=" + display + " xdotool windowactivate --sync " + window +
                           " mousemove --window " + window + " 18 10 click 1")
                              .c_str()),
              0);
}

// The program's visible windows.
std::vector<std::string> program_windows(const std::string& display) {
    std::vector<std::string> ids;
    std::istringstream lines(halvane_test::OutputOf(
        "DISPLAY=" + display + " xdotool search --onlyvisible --class Halvane 2>/dev/null"));
    for (std::string id; std::getline(lines, id);)
        if (!id.empty()) ids.push_back(id);
    return ids;
}

// What the window says it is (_NET_WM_WINDOW_TYPE).
std::string window_type(const std::string& display, const std::string& id) {
    return halvane_test::TrimmedOutputOf("xprop -display " + display + " -id " + id +
                                         " _NET_WM_WINDOW_TYPE 2>/dev/null");
}

// The File menu opened by a click on its title: the menu's window, told from
// the others by being new, whatever type it says it has; empty when five
// clicks opened none. A click that comes while a busy machine is still laying
// the window out can miss its title, so the test clicks again, as a user
// would, but only once the menu had a generous while to show: a second click
// on an open menu's title closes it.
std::string open_file_menu(const std::string& display, const std::string& window) {
    std::string menu;
    for (int attempt = 0; attempt < 5 && menu.empty(); ++attempt) {
        const std::vector<std::string> before = program_windows(display);
        click_file_menu(display, window);
        halvane_test::WaitUntil(
            [&] {
                for (const std::string& id : program_windows(display))
                    if (std::find(before.begin(), before.end(), id) == before.end()) menu = id;
                return !menu.empty();
            },
            30);
    }
    return menu;
}

// Keys to an open menu of the program; see SendMenuKeys.
bool menu_keys(const std::string& display, const std::string& menu, const std::string& keys) {
    return halvane_test::SendMenuKeys(
        [&](const std::string& command) {
            return halvane_test::OutputOf("DISPLAY=" + display + " timeout 60 " + command + " 2>/dev/null");
        },
        menu, keys);
}

} // namespace

TEST_F(HalvaneProgramTest, TheMenuBarOpensByClickAndQuitEndsTheProgram) {
    const pid_t pid = Start(1, {});
    ASSERT_TRUE(WaitFor(pid, 1, "launch finished")) << read_text(Trace(1));
    const std::string window = wait_for_window(sDisplay, "Untitled 1");
    ASSERT_FALSE(window.empty()) << read_text(Trace(1));

    const std::string menu = open_file_menu(sDisplay, window);
    ASSERT_FALSE(menu.empty()) << "no menu opened on five clicks";
    EXPECT_NE(window_type(sDisplay, menu).find("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"), std::string::npos)
        << "the File menu's window says " << window_type(sDisplay, menu);
    const fs::path shot = fDir / "file_menu_open.png";
    ASSERT_EQ(std::system(("DISPLAY=" + sDisplay + " import -window root " + shot.string()).c_str()), 0);
    if (const char* keep = std::getenv("HALVANE_KEEP_SHOTS"))
        fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
    // The last item of the File menu is Quit.
    ASSERT_TRUE(menu_keys(sDisplay, menu, "Up Return")) << "the File menu took no keys";
    ASSERT_TRUE(WaitFor(pid, 1, "------")) << read_text(Trace(1));
    const int status = Finish(pid, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = read_text(Trace(1));
    EXPECT_EQ(trace_lines(log, "shutdown step: ").size(), 5u);
    EXPECT_FALSE(fs::exists(Marker()));
}

// A menu's window says it is a menu each time it opens, also once a dialog
// has been up: window managers place and stack windows by that type, and a
// menu taken for a normal window is decorated and given the keyboard.
TEST_F(HalvaneProgramTest, MenusSayTheyAreMenusAfterADialogWasUp) {
    const pid_t pid = Start(1, {});
    ASSERT_TRUE(WaitFor(pid, 1, "launch finished")) << read_text(Trace(1));
    const std::string window = wait_for_window(sDisplay, "Untitled 1");
    ASSERT_FALSE(window.empty()) << read_text(Trace(1));

    // The Window menu's first item, two titles left of File, is the social account dialog.
    std::string menu = open_file_menu(sDisplay, window);
    ASSERT_FALSE(menu.empty()) << "no menu opened on five clicks";
    EXPECT_NE(window_type(sDisplay, menu).find("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"), std::string::npos)
        << "before any dialog the File menu's window says " << window_type(sDisplay, menu);
    ASSERT_TRUE(menu_keys(sDisplay, menu, "Left Left Return")) << "the menus took no keys";
    ASSERT_FALSE(wait_for_window(sDisplay, "^Twitter Account$").empty()) << "the account dialog did not open";

    for (const char* when : {"with the dialog up", "once more"}) {
        menu = open_file_menu(sDisplay, window);
        ASSERT_FALSE(menu.empty()) << "no menu opened on five clicks " << when;
        const std::string type = window_type(sDisplay, menu);
        EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"), std::string::npos)
            << when << " the File menu's window says " << type;
        EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_POPUP_MENU"), std::string::npos)
            << when << " the File menu's window says " << type;
        // Escape closes it; one that came before the menu took the keyboard is sent again.
        const auto gone = [&] {
            const std::vector<std::string> shown = program_windows(sDisplay);
            return std::find(shown.begin(), shown.end(), menu) == shown.end();
        };
        bool closed = false;
        for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
            halvane_test::OutputOf("DISPLAY=" + sDisplay + " timeout 60 xdotool key Escape");
            closed = halvane_test::WaitUntil(gone, 20);
        }
        ASSERT_TRUE(closed) << "the File menu stayed open";
    }
    Finish(pid, SIGKILL);
}

TEST_F(HalvaneProgramTest, MenuItemsAndHotKeysDoTheirWork) {
    const pid_t pid = Start(1, {});
    ASSERT_TRUE(WaitFor(pid, 1, "launch finished")) << read_text(Trace(1));
    const std::string window = wait_for_window(sDisplay, "Untitled 1");
    ASSERT_FALSE(window.empty()) << read_text(Trace(1));

    // The Window menu is two titles left of the File menu (past Help). Its
    // first item is chosen when it opens that way; from there upwards, past
    // the open windows at its end: USB Devices, Camera Preview, Audio Inspector.
    EXPECT_FALSE(window_shown(sDisplay, "^Audio$"));
    const std::string menu = open_file_menu(sDisplay, window);
    ASSERT_FALSE(menu.empty()) << "no menu opened on five clicks";
    ASSERT_TRUE(menu_keys(sDisplay, menu, "Left Left Up Up Up Up Return")) << "the menus took no keys";
    EXPECT_FALSE(wait_for_window(sDisplay, "^Audio$").empty()) << "the audio inspector did not open";

    // Hot keys: command+comma opens the preferences, command+N a new document.
    type_keys(sDisplay, window, "ctrl+comma");
    EXPECT_FALSE(wait_for_window(sDisplay, "^Preferences$").empty()) << "the preferences did not open";
    type_keys(sDisplay, window, "ctrl+n");
    EXPECT_FALSE(wait_for_window(sDisplay, "Untitled 2").empty()) << "no new document window";

    const int status = Finish(pid, SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(HalvaneProgramTest, FileOpenAndTheUserGuideDoTheirWorkFromTheMenus) {
    write_document(fDir / "saved show.hlvd");
    // The desktop's opener, standing in for the browser: it notes what it was given.
    const fs::path bin = fDir / "bin";
    write_text(bin / "xdg-open",
               "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (fDir / "opened.txt").string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const pid_t pid = Start(1, {},
                            {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")},
                             {"HALVANE_USER_GUIDE_BASE", "http://guides.invalid"}});
    ASSERT_TRUE(WaitFor(pid, 1, "launch finished")) << read_text(Trace(1));
    const std::string window = wait_for_window(sDisplay, "Untitled 1");
    ASSERT_FALSE(window.empty()) << read_text(Trace(1));

    // Help > User Guide, the second item of the last menu (left of File).
    click_file_menu(sDisplay, window);
    ASSERT_TRUE(wait_until_true([&] { return menu_open(sDisplay); }));
    type_keys(sDisplay, window, "Left Down Return");
    const std::string guide =
        "http://guides.invalid/application-content/halvane/help/6-0/mac/Halvane-User-Guide-Mac.pdf";
    EXPECT_TRUE(wait_until_true([&] {
        return read_text(fDir / "opened.txt").find(guide) != std::string::npos;
    })) << "the user guide was not opened\n"
        << read_text(Trace(1));

    // File > Open, then the saved document's path typed into the panel.
    click_file_menu(sDisplay, window);
    ASSERT_TRUE(wait_until_true([&] { return menu_open(sDisplay); }));
    type_keys(sDisplay, window, "Down Down Return");
    std::string dialog;
    ASSERT_TRUE(wait_until_true([&] {
        std::istringstream ids(halvane_test::OutputOf(
            "DISPLAY=" + sDisplay + " xdotool search --onlyvisible --class Halvane 2>/dev/null"));
        std::string id;
        while (std::getline(ids, id))
            if (halvane_test::OutputOf("xprop -display " + sDisplay + " -id " + id +
                                       " _NET_WM_WINDOW_TYPE 2>/dev/null")
                    .find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos) {
                dialog = id;
                return true;
            }
        return false;
    })) << "the open panel did not show";
    ASSERT_EQ(std::system(("DISPLAY=" + sDisplay + " xdotool windowactivate --sync " + dialog +
                           " type --delay 20 '" + (fDir / "saved show.hlvd").string() + "'")
                              .c_str()),
              0);
    type_keys(sDisplay, dialog, "Return");
    EXPECT_TRUE(WaitFor(pid, 1, "document opened: " + (fDir / "saved show.hlvd").string()))
        << read_text(Trace(1));
    EXPECT_FALSE(wait_for_window(sDisplay, "saved show").empty()) << "the document's window did not open";
    EXPECT_EQ(Finish(pid, SIGTERM), 0);
}

TEST_F(HalvaneProgramTest, ClosingTheLastDocumentWindowQuits) {
    // By the Close item's hot key and by the window manager's close.
    int run = 0;
    for (const char* close : {"ctrl+w", "alt+F4"}) {
        SCOPED_TRACE(close);
        const pid_t pid = Start(++run, {});
        ASSERT_TRUE(WaitFor(pid, run, "launch finished")) << read_text(Trace(run));
        const std::string first = wait_for_window(sDisplay, "Untitled 1");
        ASSERT_FALSE(first.empty()) << read_text(Trace(run));
        // A second document: closing one of two leaves the program running.
        type_keys(sDisplay, first, "ctrl+n");
        const std::string second = wait_for_window(sDisplay, "Untitled 2");
        ASSERT_FALSE(second.empty());
        type_keys(sDisplay, second, close);
        ASSERT_TRUE(wait_until_true([&] { return !window_shown(sDisplay, "Untitled 2"); }));
        EXPECT_EQ(waitpid(pid, &fStatus, WNOHANG), 0) << "the program ended with a window left";
        EXPECT_TRUE(window_shown(sDisplay, "Untitled 1"));

        type_keys(sDisplay, first, close);
        ASSERT_TRUE(WaitFor(pid, run, "------")) << read_text(Trace(run));
        const int status = Finish(pid, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string log = read_text(Trace(run));
        EXPECT_NE(log.find("last window closed: quitting"), std::string::npos) << log;
        EXPECT_EQ(trace_lines(log, "shutdown step: ").size(), 5u);
    }
}

// The audio inspector open at quit opens again at the next launch; closed at
// quit, it stays closed.
TEST_F(HalvaneProgramTest, TheAudioInspectorComesBackAsItWasLeft) {
    const pid_t pid = Start(1, {});
    ASSERT_TRUE(WaitFor(pid, 1, "launch finished")) << read_text(Trace(1));
    const std::string window = wait_for_window(sDisplay, "Untitled 1");
    ASSERT_FALSE(window.empty()) << read_text(Trace(1));
    // Window > Audio Inspector, as in the menu case above.
    const std::string menu = open_file_menu(sDisplay, window);
    ASSERT_FALSE(menu.empty()) << "no menu opened on five clicks";
    ASSERT_TRUE(menu_keys(sDisplay, menu, "Left Left Up Up Up Up Return")) << "the menus took no keys";
    ASSERT_FALSE(wait_for_window(sDisplay, "^Audio$").empty()) << "the audio inspector did not open";
    EXPECT_EQ(Finish(pid, SIGTERM), 0);
    EXPECT_EQ(read_text(Trace(1)).find("audio inspector reopened"), std::string::npos);

    const pid_t again = Start(2, {});
    ASSERT_TRUE(WaitFor(again, 2, "launch finished")) << read_text(Trace(2));
    EXPECT_NE(read_text(Trace(2)).find("audio inspector reopened"), std::string::npos) << read_text(Trace(2));
    const std::string audio = wait_for_window(sDisplay, "^Audio$");
    ASSERT_FALSE(audio.empty()) << "the audio inspector did not come back";
    // Closed by the window manager before the quit.
    type_keys(sDisplay, audio, "alt+F4");
    ASSERT_TRUE(wait_until_true([&] { return !window_shown(sDisplay, "^Audio$"); }));
    EXPECT_EQ(Finish(again, SIGTERM), 0);

    EXPECT_EQ(RunAndQuit(3, {}), 0);
    EXPECT_EQ(read_text(Trace(3)).find("audio inspector reopened"), std::string::npos) << read_text(Trace(3));
    EXPECT_FALSE(window_shown(sDisplay, "^Audio$"));
}
