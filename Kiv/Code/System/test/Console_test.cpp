#include "Console.h"
#include "Preferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// Every folder made here is removed when the test program ends (the system
// console keeps its log file open until then).
struct MadeFolders {
    std::vector<std::string> paths;
    ~MadeFolders() {
        for (const std::string& path : paths) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

std::string MakeTempFolder() {
    static MadeFolders made;
    char pattern[] = "/tmp/kiv_console_XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr) abort();
    made.paths.emplace_back(folder);
    return folder;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string PropertyList(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

// The system console reads its preferences once, so they are in place before
// anything in this program logs: level 3, messages appended to a file.
struct SystemConsoleSetUp {
    std::string folder = MakeTempFolder();
    std::string logPath = folder + "/system.log";

    SystemConsoleSetUp() {
        WriteFile(folder + "/net.orvelle.system.plist",
                  PropertyList("<key>LogLevel</key><integer>3</integer>\n<key>LogFile</key><string>" +
                               logPath + "</string>\n"));
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        Console::GetSystemConsole();
    }
};

SystemConsoleSetUp& System() {
    static SystemConsoleSetUp setUp;
    return setUp;
}

const bool systemReady = (System(), true);

class ConsolePreferences : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTempFolder();
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }

    void WriteDomain(const std::string& text) { WriteFile(folder + "/net.orvelle.kivtest.plist", text); }

    int LevelOf(const std::string& text) {
        WriteDomain(text);
        Console* console = Console::CreateForNamespace("net.orvelle.kivtest", "kivtest");
        const int level = console->GetLevel();
        delete console;
        return level;
    }

    std::string folder;
};

void Log(int level, FILE* file, const char* sender, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Console::LogWithArgs(level, file, sender, format, arguments);
    va_end(arguments);
}

} // namespace

TEST_F(ConsolePreferences, LevelFollowsLogLevelThenDebugLevelClamped) {
    const struct {
        const char* body;
        int level;
    } cases[] = {
        {"", 0},
        {"<key>DebugLevel</key><integer>3</integer>", 3},
        {"<key>LogLevel</key><integer>9</integer>", 5},
        {"<key>LogLevel</key><integer>-2</integer>", 0},
        {"<key>LogLevel</key><string>4</string>", 0},
        {"<key>LogLevel</key><string>4</string><key>DebugLevel</key><integer>2</integer>", 2},
        {"<key>LogLevel</key><integer>1</integer><key>DebugLevel</key><integer>4</integer>", 1},
        {"<key>LogLevel</key><real>4.7</real>", 4},
        {"<key>LogLevel</key><true/>", 0},
        {"<key>LogLevel</key><integer>0x4</integer>", 4},
        {"<key>LogLevel</key><integer> 2 </integer>", 2},
        {"<key>LogLevel</key><integer>2x</integer>", 0},
        {"<key>LogLevel</key><integer>99999999999999999999999</integer>", 5},
        {"<key>LogLevel</key><integer>-99999999999999999999999</integer>", 0},
        {"<key>LogLevel</key><real>nan</real><key>DebugLevel</key><integer>1</integer>", 1},
        // Nested values and comments are skipped on the way.
        {"<!-- set by hand --><key>Other</key><dict><key>LogLevel</key><integer>1</integer></dict>"
         "<key>List</key><array><integer>5</integer><array/></array>"
         "<key>LogLevel</key><integer>4</integer>",
         4},
        // The later of two equal keys wins.
        {"<key>LogLevel</key><integer>1</integer><key>LogLevel</key><integer>2</integer>", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.level, LevelOf(PropertyList(c.body))) << c.body;
}

TEST_F(ConsolePreferences, DamagedOrForeignFilesGiveTheDefault) {
    const std::string cases[] = {
        "",
        "LogLevel=4\n",
        "<plist><array><integer>4</integer></array></plist>",
        "<plist><dict><integer>4</integer></dict></plist>",
        "<plist><dict><key>LogLevel</key>",
        "<plist><dict><key>LogLevel</key><integer>4",
        "<plist><dict><key>LogLevel</key><integer>4</string></dict></plist>",
        "<plist><dict><key>LogLevel</key><integer><b>4</b></integer></dict></plist>",
        "<plist><dict><key>LogLevel",
        "<!-- never closed <plist><dict><key>LogLevel</key><integer>4</integer></dict></plist>",
        "<!DOCTYPE plist [ <!ENTITY x \"y\"> <plist>",
        "<",
        "<>",
        "</>",
        std::string("\0\xff\xfe<\x01", 5),
    };
    for (const std::string& text : cases)
        EXPECT_EQ(0, LevelOf(text)) << text;
}

TEST_F(ConsolePreferences, ValuesBeforeADamageAreKept) {
    // A file cut short while being written still gives the keys it completed.
    EXPECT_EQ(2, LevelOf("<plist><dict><key>LogLevel</key><integer>2</integer><key>Debug"));
}

TEST_F(ConsolePreferences, OversizedFileOrFolderIsIgnored) {
    std::string big = PropertyList("<key>LogLevel</key><integer>4</integer>");
    big += std::string(2 << 20, ' ');
    EXPECT_EQ(0, LevelOf(big));

    unlink((folder + "/net.orvelle.kivtest.plist").c_str());
    ASSERT_EQ(0, mkdir((folder + "/net.orvelle.kivtest.plist").c_str(), 0700));
    Console* console = Console::CreateForNamespace("net.orvelle.kivtest", "kivtest");
    EXPECT_EQ(0, console->GetLevel());
    delete console;
}

TEST_F(ConsolePreferences, UserFolderFallsBackToHomeConfig) {
    const std::string home = MakeTempFolder();
    ASSERT_EQ(0, mkdir((home + "/.config").c_str(), 0700));
    WriteFile(home + "/.config/net.orvelle.kivtest.plist",
              PropertyList("<key>LogLevel</key><integer>2</integer>"));
    WriteDomain(PropertyList("<key>LogLevel</key><integer>4</integer>"));
    const char* oldHome = getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", home.c_str(), 1);

    // A relative XDG_CONFIG_HOME is not a folder to use.
    for (const char* config : {"", "relative/config"}) {
        setenv("XDG_CONFIG_HOME", config, 1);
        Preferences preferences("net.orvelle.kivtest");
        EXPECT_EQ(home + "/.config/net.orvelle.kivtest.plist", preferences.GetPath());
        EXPECT_EQ(2, preferences.GetInteger("LogLevel", -1));
    }
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(2, Preferences("net.orvelle.kivtest").GetInteger("LogLevel", -1));
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_EQ(4, Preferences("net.orvelle.kivtest").GetInteger("LogLevel", -1));
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(ConsolePreferences, DomainCannotLeaveThePreferencesFolder) {
    WriteFile(folder + "/x.plist", PropertyList("<key>LogLevel</key><integer>4</integer>"));
    ASSERT_EQ(0, mkdir((folder + "/sub").c_str(), 0700));
    for (const char* domain : {"sub/../x", "../x", "", "..", "."}) {
        Preferences preferences(domain);
        EXPECT_EQ("", preferences.GetPath()) << domain;
        EXPECT_EQ(-1, preferences.GetInteger("LogLevel", -1)) << domain;
    }
    EXPECT_EQ(4, Preferences("x").GetInteger("LogLevel", -1));
}

TEST_F(ConsolePreferences, StringsAndSynchronize) {
    WriteDomain(PropertyList("<key>Name</key><string>a &amp; b &lt;&#x41;&#66;&gt; &bogus;</string>"
                             "<key>Empty</key><string/><key>Cdata</key><string><![CDATA[<x>]]></string>"
                             "<key>Number</key><integer>3</integer>"));
    Preferences preferences("net.orvelle.kivtest");
    std::string text;
    ASSERT_TRUE(preferences.GetString("Name", text));
    EXPECT_EQ("a & b <AB> &bogus;", text);
    ASSERT_TRUE(preferences.GetString("Empty", text));
    EXPECT_EQ("", text);
    ASSERT_TRUE(preferences.GetString("Cdata", text));
    EXPECT_EQ("<x>", text);
    EXPECT_FALSE(preferences.GetString("Number", text));
    EXPECT_EQ(7, preferences.GetInteger("Name", 7));
    EXPECT_EQ(7, preferences.GetInteger(nullptr, 7));

    // Values are read once until the next Synchronize.
    WriteDomain(PropertyList("<key>Number</key><integer>5</integer>"));
    EXPECT_EQ(3, preferences.GetInteger("Number", 0));
    preferences.Synchronize();
    EXPECT_EQ(5, preferences.GetInteger("Number", 0));
}

TEST(Console, ConstructorDefaults) {
    Console console(nullptr, 4, nullptr);
    EXPECT_STREQ("", console.GetName());
    EXPECT_EQ(4, console.GetLevel());
    EXPECT_EQ(stdout, console.GetFile());
}

TEST(Console, LogWithArgsFormatsIntoAFileAndFlushes) {
    const std::string path = MakeTempFolder() + "/out.log";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    Log(1, file, "sender", "CTest::Run: value %d of %s\n", 42, "answer");
    Log(1, file, "sender", nullptr);
    // Flushed at once: visible before the file is closed.
    EXPECT_EQ("CTest::Run: value 42 of answer\n", ReadFile(path));
    fclose(file);
}

TEST(Console, SystemConsoleUsesItsDomainAndFiltersByLevel) {
    Console* system = Console::GetSystemConsole();
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(system, Console::system);
    EXPECT_STREQ("net.orvelle.system", system->GetName());
    EXPECT_EQ(3, system->GetLevel());

    const size_t mark = ReadFile(System().logPath).size();
    for (int level = 0; level <= 5; ++level)
        Console::SystemLog(level, "CTest::Levels: message at %d\n", level);
    const std::string log = ReadFile(System().logPath).substr(mark);
    for (int level = 0; level <= 5; ++level) {
        const std::string line = "CTest::Levels: message at " + std::to_string(level) + "\n";
        EXPECT_EQ(level <= 3, log.find(line) != std::string::npos) << level;
    }
}

TEST(Console, ConcurrentMessagesStayWhole) {
    const int threads = 8;
    const int each = 200;
    const size_t mark = ReadFile(System().logPath).size();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < each; ++i)
                Console::SystemLog(2, "CTest::Threads: thread %d message %d end\n", t, i);
        });
    for (std::thread& worker : workers)
        worker.join();
    std::istringstream log(ReadFile(System().logPath).substr(mark));
    std::string line;
    int found = 0;
    while (std::getline(log, line)) {
        if (line.rfind("CTest::Threads: ", 0) != 0) continue;
        int t = -1, i = -1;
        char tail[8] = {};
        ASSERT_EQ(3, sscanf(line.c_str(), "CTest::Threads: thread %d message %d %3s", &t, &i, tail)) << line;
        EXPECT_STREQ("end", tail);
        ++found;
    }
    EXPECT_EQ(threads * each, found);
}
