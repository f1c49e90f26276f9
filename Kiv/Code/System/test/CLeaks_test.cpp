#include "CLeaks.h"
#include "CObject.h"
#include "CThread.h"
#include "Console.h"
#include "FourString.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr uint32_t kTypeVido = 0x7669646F;
constexpr uint32_t kTypeAudo = 0x6175646F;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tracker reports through the system console: its preferences send
// everything up to level 5 into a file of this program's own.
// The folder goes when the program ends (the console keeps the log open until then).
struct LogCapture {
    std::string folder;
    std::string path;

    LogCapture() {
        char pattern[] = "/tmp/kiv_leaks_XXXXXX";
        if (mkdtemp(pattern) == nullptr) abort();
        folder = pattern;
        path = folder + "/system.log";
        std::ofstream(folder + "/net.orvelle.system.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>LogLevel</key><integer>5</integer>\n<key>LogFile</key><string>"
            << path << "</string>\n</dict>\n</plist>\n";
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        Console::GetSystemConsole();
    }
    ~LogCapture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

LogCapture& Log() {
    static LogCapture capture;
    return capture;
}

const bool logReady = (Log(), true);

class CLeaksTest : public ::testing::Test {
protected:
    void SetUp() override { mark = ReadFile(Log().path).size(); }
    void TearDown() override {
        for (CObject* object : objects)
            object->Release();
    }

    // What was logged since the test began.
    std::string Logged() { return ReadFile(Log().path).substr(mark); }

    CObject* Make(uint32_t type = 0) {
        objects.push_back(new CObject(type));
        return objects.back();
    }

    size_t mark = 0;
    std::vector<CObject*> objects;
    CLeaks leaks;
};

size_t CountOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// One call site for every object of the list.
__attribute__((noinline)) void AddFromOneSite(CLeaks& leaks, const std::vector<CObject*>& objects) {
    for (CObject* object : objects) {
        leaks.AddObject(object);
        asm volatile("" ::: "memory");
    }
}

struct ThreadSite {
    CLeaks* leaks;
    CObject* object;
};

void* AddFromThread(void* argument) {
    auto* site = static_cast<ThreadSite*>(argument);
    site->leaks->AddObject(site->object);
    asm volatile("" ::: "memory");
    return nullptr;
}

} // namespace

TEST_F(CLeaksTest, EndRightAfterBeginFindsNoLeaks) {
    EXPECT_EQ(0, leaks.Begin(1, 0));
    EXPECT_EQ(1, leaks.GetMode());
    EXPECT_EQ(0, leaks.End(128));
    EXPECT_EQ(0, leaks.GetMode());
    EXPECT_EQ("\nNo leaks detected after tracking 0 objects (0 simultaneous object peak).\n", Logged());
    ASSERT_NE(nullptr, CLeaks::instance);
}

TEST_F(CLeaksTest, LeaksWithoutStacksFormOneGroup) {
    leaks.Begin(1, 0);
    CObject* a = Make();
    CObject* b = Make();
    CObject* c = Make();
    leaks.AddObject(a);
    leaks.AddObject(b);
    leaks.AddObject(c);
    leaks.RemoveObject(b);
    EXPECT_EQ(2, leaks.End(128));
    EXPECT_EQ("\n2 leaks detected from 1 unique backtraces after tracking 3 objects (3 simultaneous object "
              "peak):\n\n"
              "2 objects leaked.\n\n",
              Logged());

    // Off now: nothing more is recorded, and the entries stay for inspection.
    leaks.AddObject(b);
    EXPECT_EQ(2, leaks.GetCount());
    // A new mark forgets them.
    leaks.Begin(1, 0);
    EXPECT_EQ(0, leaks.GetCount());
    leaks.AddObject(a);
    leaks.RemoveObject(a);
    leaks.AddObject(b);
    mark = ReadFile(Log().path).size();
    EXPECT_EQ(1, leaks.End(128));
    char expected[256];
    snprintf(expected, sizeof(expected),
             "\n1 leaks detected from 1 unique backtraces after tracking 2 objects (1 simultaneous object "
             "peak):\n\n"
             "Leaked CObject 0x%p [%%00%%00%%00%%00]\n\n",
             static_cast<void*>(b));
    EXPECT_EQ(expected, Logged());
}

TEST_F(CLeaksTest, NothingIsRecordedWhileOff) {
    CObject* object = Make();
    leaks.AddObject(object);
    leaks.RemoveObject(object); // not even "not tracked"
    leaks.AddObject(nullptr);
    EXPECT_EQ(0, leaks.GetCount());
    leaks.Begin(1, 0);
    leaks.AddObject(nullptr);
    leaks.RemoveObject(nullptr);
    EXPECT_EQ(0, leaks.GetCount());
    EXPECT_EQ("", Logged());
    leaks.End(128);
}

TEST_F(CLeaksTest, StacksGroupObjectsByCallSite) {
    leaks.Begin(2, 0);
    CObject* first = Make(kTypeVido);
    CObject* second = Make(kTypeVido);
    AddFromOneSite(leaks, {first, second});
    CObject* threaded = Make(kTypeAudo);
    ThreadSite site{&leaks, threaded};
    RObject<CThread> thread(new CThread(&AddFromThread));
    ASSERT_EQ(0, thread->Start(&site));
    thread->Join();

    EXPECT_EQ(3, leaks.End(128));
    const std::string log = Logged();
    EXPECT_NE(std::string::npos,
              log.find("\n3 leaks detected from 2 unique backtraces after tracking 3 objects (3 simultaneous "
                       "object peak):\n\n"))
        << log;
    EXPECT_EQ(1u, CountOf(log, "2 objects leaked. Objects were created at backtrace:\n"));
    char single[128];
    snprintf(single, sizeof(single), "Leaked CObject 0x%p [audo]. Object created at backtrace:\n",
             static_cast<void*>(threaded));
    EXPECT_EQ(1u, CountOf(log, single)) << log;
    // The stacks are symbolicated and demangled; the frames that made the
    // record itself are left out.
    EXPECT_NE(std::string::npos, log.find("kiv_CLeaks_test")) << log;
    EXPECT_NE(std::string::npos, log.find("Orvelle::Kiv::CThread::Execute(void*) + ")) << log;
    EXPECT_EQ(std::string::npos, log.find("CaptureBacktrace")) << log;
    EXPECT_EQ(std::string::npos, log.find("AddObject")) << log;
}

TEST_F(CLeaksTest, TypeFilterIgnoresOtherTypes) {
    leaks.Begin(1, kTypeVido);
    CObject* video = Make(kTypeVido);
    CObject* audio = Make(kTypeAudo);
    leaks.AddObject(video);
    leaks.AddObject(audio);
    EXPECT_EQ(1, leaks.GetCount());
    leaks.RemoveObject(audio); // filtered out: no "not tracked"
    EXPECT_EQ("", Logged());
    leaks.RemoveObject(video);
    EXPECT_EQ(0, leaks.End(128));
    EXPECT_EQ("\nNo leaks detected after tracking 1 objects (1 simultaneous object peak).\n", Logged());
}

TEST_F(CLeaksTest, RemovingAnUnknownObjectIsLogged) {
    leaks.Begin(1, 0);
    CObject* known = Make();
    CObject* unknown = Make(kTypeVido);
    leaks.AddObject(known);
    leaks.RemoveObject(unknown);
    char expected[128];
    snprintf(expected, sizeof(expected), "RemoveObject: CObject not tracked 0x%p [vido]\n",
             static_cast<void*>(unknown));
    EXPECT_EQ(expected, Logged());
    EXPECT_EQ(1, leaks.GetCount());
    leaks.End(0);
}

TEST_F(CLeaksTest, TableGrowsAndShrinksKeepingEveryObject) {
    leaks.Begin(1, 0);
    std::vector<CObject*> made;
    for (int i = 0; i < 765; ++i) {
        made.push_back(Make());
        leaks.AddObject(made.back());
    }
    EXPECT_EQ(1021, leaks.GetCapacity());
    made.push_back(Make());
    leaks.AddObject(made.back()); // the 766th
    EXPECT_EQ(2053, leaks.GetCapacity());
    for (int i = 0; i < 3000; ++i) {
        made.push_back(Make());
        leaks.AddObject(made.back());
    }
    EXPECT_EQ(8231, leaks.GetCapacity());
    for (CObject* object : made)
        leaks.RemoveObject(object);
    EXPECT_EQ("", Logged()); // every one was found
    EXPECT_EQ(0, leaks.GetCount());
    EXPECT_EQ(1021, leaks.GetCapacity());
    EXPECT_EQ(0, leaks.End(128));
    EXPECT_NE(std::string::npos,
              Logged().find("after tracking 3766 objects (3766 simultaneous object peak)"));
}

TEST_F(CLeaksTest, ZeroDetailsLogsOnlyTheHeading) {
    leaks.Begin(1, 0);
    leaks.AddObject(Make());
    EXPECT_EQ(1, leaks.End(0));
    EXPECT_EQ(
        "\n1 leaks detected from 1 unique backtraces after tracking 1 objects (1 simultaneous object peak). "
        "Details for the first 0 unique backtraces below:\n\n",
        Logged());
}

TEST_F(CLeaksTest, ConcurrentAddsAndRemovesAreCountedExactly) {
    leaks.Begin(1, 0);
    const int threads = 6, each = 2000;
    std::vector<std::vector<CObject*>> perThread(threads);
    for (auto& list : perThread)
        for (int i = 0; i < each; ++i)
            list.push_back(Make());
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i)
                leaks.AddObject(perThread[t][i]);
            for (int i = 0; i < each; i += 2) // keep the odd ones
                leaks.RemoveObject(perThread[t][i]);
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(threads * each / 2, leaks.End(0));
    EXPECT_EQ(std::string::npos, Logged().find("not tracked"));
}

TEST(CLeaks, DemangleRewritesSymbolsBeforeThePlus) {
    CLeaks leaks;
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"3   libKivcore.so    0x00007f0000001000 _ZN7Orvelle3Kiv7CThread7ExecuteEPv + 42",
         "3   libKivcore.so    0x00007f0000001000 Orvelle::Kiv::CThread::Execute(void*) + 42"},
        {"0   a.out   0x0000000000401000 main + 5", "0   a.out   0x0000000000401000 main + 5"},
        {"1   Foo   0x0000000000401000 -[Foo bar:] + 12", "1   Foo   0x0000000000401000 -[Foo bar:] + 12"},
        {"no plus sign here", "no plus sign here"},
        {"+ 3", "+ 3"},
        {"_Z1fv + 1", "f() + 1"},
        {"x _Z1fv   + 1 + 2", "x _Z1fv   + 1 + 2"}, // the last '+' decides
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.expected) + "\n", leaks.Demangle(c.line)) << c.line;
    EXPECT_EQ("", std::string(leaks.Demangle("")));

    // Many lines: the scratch text grows and keeps every one.
    std::string input, expected;
    for (int i = 0; i < 200; ++i) {
        input += std::to_string(i) + "   libKivcore.so   0x1 _ZN7Orvelle3Kiv7CObject7ReleaseEv + 4\n";
        expected += std::to_string(i) + "   libKivcore.so   0x1 Orvelle::Kiv::CObject::Release() + 4\n";
    }
    EXPECT_EQ(expected, leaks.Demangle(input.c_str()));
    EXPECT_EQ(std::string(), leaks.Demangle(nullptr));
}

TEST(CLeaks, BacktraceOrder) {
    void* low[] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(2), nullptr};
    void* high[] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(3), nullptr};
    void* shorter[] = {reinterpret_cast<void*>(1), nullptr};
    char textA[] = "a";
    char textB[] = "b";
    CLeaks::Backtrace empty, lowTrace, highTrace, shortTrace, textOnlyA, textOnlyB;
    lowTrace.frames = low;
    highTrace.frames = high;
    shortTrace.frames = shorter;
    textOnlyA.text = textA;
    textOnlyB.text = textB;
    const struct {
        const CLeaks::Backtrace& a;
        const CLeaks::Backtrace& b;
        int order;
    } cases[] = {
        {empty, empty, 0},          {empty, lowTrace, -1},      {lowTrace, empty, 1},
        {lowTrace, highTrace, -1},  {highTrace, lowTrace, 1},   {lowTrace, lowTrace, 0},
        {shortTrace, lowTrace, -1}, {textOnlyA, textOnlyB, -1}, {textOnlyB, textOnlyA, 1},
        {textOnlyA, textOnlyA, 0},  {empty, textOnlyA, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.order, CLeaks::Backtrace::Comparator(c.a, c.b));
}
