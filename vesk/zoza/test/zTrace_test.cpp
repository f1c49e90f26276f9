// The trace log: the file's lines byte for byte (time masked), the size rule at
// start, per-thread writers and options, scopes, redirection, standard output.
#include "zBase64.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zFileStream.h"
#include "zString.h"
#include "zThread.h"
#include "zTrace.h"
#include "zTraceStack.h"
#include "zTraceToFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The thread's prefix as the log must print it: "%4d" cut to four characters.
std::string Prefix(int id) {
    std::string digits = std::to_string(id);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
    return digits.substr(0, 4) + ": ";
}

std::string MyPrefix() {
    return Prefix(zThread::CurrentThreadID());
}

// The time texts a line may carry when written between `from` and `to`.
std::set<std::string> TimesBetween(time_t from, time_t to) {
    std::set<std::string> times;
    for (time_t t = from; t <= to; ++t) {
        struct tm local;
        localtime_r(&t, &local);
        char text[32];
        strftime(text, sizeof text, "%b %e %H:%M:%S", &local);
        times.insert(text);
    }
    return times;
}

// Replaces the time of every "[time] - " with "[T] - "; each time must be one
// of `allowed`.
std::string MaskTimes(const std::string& log, const std::set<std::string>& allowed) {
    static const std::regex timed(R"(\[([A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:\d\d)\] - )");
    std::string masked;
    auto last = log.cbegin();
    for (std::sregex_iterator it(log.begin(), log.end(), timed), end; it != end; ++it) {
        EXPECT_TRUE(allowed.count((*it)[1].str())) << "time text '" << (*it)[1].str() << "'";
        masked.append(last, (*it)[0].first);
        masked += "[T] - ";
        last = (*it)[0].second;
    }
    masked.append(last, log.cend());
    return masked;
}

class TraceLog : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/halvane_trace_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        started = time(nullptr);
        // A log that cannot be used falls back to the user's runtime folder: one of the test's own.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime) savedRuntime = runtime;
        hadRuntime = runtime != nullptr;
        ASSERT_EQ(mkdir(Path("run").c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", Path("run").c_str(), 1);
    }
    void TearDown() override {
        if (booted) Stop();
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // The base name, relative to the temporary folder, of a file in our folder.
    std::string Name(const char* file) const { return dir.substr(5) + "/" + file; }
    std::string Path(const char* file) const { return dir + "/" + file; }

    void Boot(const char* file = "trace.txt") {
        zThread::Startup();
        zTrace::Initialize(Name(file).c_str());
        zTrace::Startup();
        booted = true;
    }
    void Stop() {
        zTrace::Shutdown();
        zThread::Shutdown();
        booted = false;
    }
    std::string Masked(const std::string& path) {
        return MaskTimes(Slurp(path), TimesBetween(started, time(nullptr)));
    }

    std::string dir;
    time_t started = 0;
    bool booted = false;
    std::string savedRuntime;
    bool hadRuntime = false;
};

TEST_F(TraceLog, LinesScopesAndClosingLineByteForByte) {
    Boot();
    zTrace* trace = zTrace::Default();
    EXPECT_EQ(trace, zTrace::Default());
    trace->TraceNote("hello %d %s\n", 42, "world");
    {
        zTraceStack a(__FILE__, __LINE__, "a");
        EXPECT_STREQ(a.SourceFile(), "zTrace_test.cpp");
        trace->TraceNote("inside a\n");
        {
            zTraceStack b(__FILE__, __LINE__, "b");
            trace->Trace(0x6D657468, "inside %s\n", "b");
        }
    }
    trace->TraceNoteIf(false, "never\n");
    trace->TraceNoteIf(true, "if %d\n", 1);
    trace->TraceNote("no line end ");
    trace->TraceNote("joins\n");
    Stop();

    const std::string p = MyPrefix();
    const std::string want = "[T] - " + p + "hello 42 world\n" + "[T] - " + p + "+a\n" + "[T] - " + p +
                             "  inside a\n" + "[T] - " + p + "  +b\n" + "[T] - " + p + "    inside b\n" +
                             "[T] - " + p + "  -b\n" + "[T] - " + p + "-a\n" + "[T] - " + p + "if 1\n" +
                             "[T] - " + p + "no line end " + "[T] - " + p + "joins\n" + "[T] - " + p +
                             "------\n" + "\n";
    EXPECT_EQ(Masked(Path("trace.txt")), want);
}

TEST_F(TraceLog, StartEmptiesOnlyALogPastTheLimit) {
    struct Case {
        const char* file;
        long size; // -1: no file
        bool emptied;
        bool firstTime;
    };
    const Case cases[] = {
        {"absent.txt", -1, false, true},
        {"at_limit.txt", 262144, false, false},
        {"past_limit.txt", 262145, true, false},
        {"small.txt", 10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string old;
        if (c.size >= 0) {
            old.assign(static_cast<size_t>(c.size), 'o');
            std::ofstream(Path(c.file), std::ios::binary) << old;
        }
        Boot(c.file);
        EXPECT_EQ(zTrace::IsFirstTime(), c.firstTime);
        zTrace::Default()->TraceNote("after\n");
        zTrace::SetReportOnShutdown(false);
        Stop();
        zTrace::SetReportOnShutdown(true);
        const std::string kept = c.emptied ? "" : old;
        const std::string log = Slurp(Path(c.file));
        ASSERT_GE(log.size(), kept.size());
        EXPECT_EQ(log.substr(0, kept.size()), kept);
        EXPECT_EQ(MaskTimes(log.substr(kept.size()), TimesBetween(started, time(nullptr))),
                  "[T] - " + MyPrefix() + "after\n");
    }
}

// The log has a fixed name in a folder every user can write to: whatever
// another user put there beforehand, we never write through it, and what we
// write only we can read.
TEST_F(TraceLog, TheLogIsOursAloneWhateverWasPlantedAtItsName) {
    const std::string victim = Path("victim.txt");
    std::ofstream(victim) << "precious";
    struct Case {
        const char* file;
        std::function<void(const std::string&)> plant;
        bool used; // our lines reach the file at the log's name
    };
    const Case cases[] = {
        {"fresh.txt", [](const std::string&) {}, true},
        {"readable.txt",
         [](const std::string& at) {
             std::ofstream(at) << "old\n";
             chmod(at.c_str(), 0644);
         },
         true},
        {"symlink.txt", [&](const std::string& at) { ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0); },
         false},
        {"hardlink.txt", [&](const std::string& at) { ASSERT_EQ(link(victim.c_str(), at.c_str()), 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        c.plant(Path(c.file));
        Boot(c.file);
        zTrace::Default()->TraceNote("secret line\n");
        zTrace::SetReportOnShutdown(false);
        Stop();
        zTrace::SetReportOnShutdown(true);
        EXPECT_EQ(Slurp(victim), "precious");
        struct stat st;
        ASSERT_EQ(lstat(Path(c.file).c_str(), &st), 0);
        if (c.used) {
            EXPECT_NE(Slurp(Path(c.file)).find("secret line"), std::string::npos);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    if (geteuid() == 0) {
        // Another user's file at the name is left alone (only root can make one here).
        const std::string theirs = Path("theirs.txt");
        std::ofstream(theirs) << "theirs";
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        Boot("theirs.txt");
        zTrace::Default()->TraceNote("secret line\n");
        zTrace::SetReportOnShutdown(false);
        Stop();
        zTrace::SetReportOnShutdown(true);
        EXPECT_EQ(Slurp(theirs), "theirs");
    }
}

// Something put at the log's name first (by another user, say) must not leave
// the run without a log or without a word: the log goes to the user's own
// runtime folder, and standard error and the log's first line say so.
TEST_F(TraceLog, AnUnusableNameMovesTheLogToThePrivateFolderAndSaysSo) {
    const std::string victim = Path("victim.txt");
    std::ofstream(victim) << "precious";
    struct Case {
        const char* file;
        const char* reason;
        std::function<void(const std::string&)> plant;
    };
    std::vector<Case> cases = {
        {"link.txt", "a link",
         [&](const std::string& at) { ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0); }},
        {"fifo.txt", "other than a plain file",
         [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }},
        {"hardlink.txt", "other names",
         [&](const std::string& at) { ASSERT_EQ(link(victim.c_str(), at.c_str()), 0); }},
    };
    if (geteuid() == 0)
        cases.push_back({"theirs.txt", "another user's file", [](const std::string& at) {
                             std::ofstream(at) << "theirs";
                             ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
                             ASSERT_EQ(chmod(at.c_str(), 0666), 0);
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        c.plant(Path(c.file));
        testing::internal::CaptureStderr();
        Boot(c.file);
        const std::string said = testing::internal::GetCapturedStderr();
        zTrace::Default()->TraceNote("secret line\n");
        zBuffer current;
        ASSERT_EQ(zTrace::GetCurrentLog(current), 0) << "the run keeps no log";
        zTrace::SetReportOnShutdown(false);
        Stop();
        zTrace::SetReportOnShutdown(true);
        const std::string moved = Path("run") + "/" + c.file;
        EXPECT_NE(said.find("The trace log " + Path(c.file) + " cannot be used"), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_NE(said.find("this run's log is " + moved), std::string::npos) << said;
        const std::string log = Slurp(moved);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(current.GetData()), current.GetSize()),
                  log.substr(0, current.GetSize()));
        EXPECT_NE(log.find(said.substr(0, said.find('\n'))), std::string::npos)
            << "the log's first line says so";
        EXPECT_NE(log.find("secret line"), std::string::npos);
        EXPECT_LT(log.find("cannot be used"), log.find("secret line"));
        struct stat st;
        ASSERT_EQ(stat(moved.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(Slurp(victim), "precious");

    // A runtime folder that others may enter is not used: the log goes to a 0700 folder of the user's.
    ASSERT_EQ(chmod(Path("run").c_str(), 0755), 0);
    const std::string unique = "fallback-" + dir.substr(dir.rfind('_') + 1) + ".txt";
    ASSERT_EQ(mkfifo(Path(unique.c_str()).c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    Boot(unique.c_str());
    const std::string said = testing::internal::GetCapturedStderr();
    zTrace::SetReportOnShutdown(false);
    Stop();
    zTrace::SetReportOnShutdown(true);
    const std::string folder = "/tmp/quor-" + std::to_string(geteuid());
    EXPECT_NE(said.find("this run's log is " + folder + "/" + unique), std::string::npos) << said;
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_FALSE(Slurp(folder + "/" + unique).empty());
    unlink((folder + "/" + unique).c_str());
}

TEST_F(TraceLog, OptionsDecideThePrefixPerThreadAndGlobally) {
    Boot();
    zTrace* mine = zTrace::Default();
    EXPECT_EQ(mine->SetThreadOptions(0), zTrace::kUseGlobal);
    mine->TraceNote("main without prefix\n");
    int otherID = 0;
    std::thread other([&] {
        otherID = zThread::CurrentThreadID();
        zTrace::Default()->TraceNote("other keeps its prefix\n");
    });
    other.join();
    EXPECT_EQ(mine->SetThreadOptions(zTrace::kUseGlobal), 0u);
    EXPECT_EQ(zTrace::SetGlobalOptions(0), 1u);
    mine->TraceNote("globally off\n");
    EXPECT_EQ(zTrace::SetGlobalOptions(1), 0u);
    mine->SetThreadOptions(1);
    mine->TraceNote("thread on\n");
    mine->SetThreadOptions(zTrace::kUseGlobal);
    zTrace::SetReportOnShutdown(false);
    Stop();
    zTrace::SetReportOnShutdown(true);

    EXPECT_EQ(Masked(Path("trace.txt")), "[T] - main without prefix\n"
                                         "[T] - " +
                                             Prefix(otherID) +
                                             "other keeps its prefix\n"
                                             "[T] - globally off\n"
                                             "[T] - " +
                                             MyPrefix() + "thread on\n");
}

TEST_F(TraceLog, ThreadIdFieldIsFourWide) {
    Boot();
    // Threads take ids from one counter: make threads until one has five digits,
    // letting the first thread of each width write its line.
    std::vector<int> writers;
    bool seen[6] = {};
    int last = 0;
    for (int made = 0; made < 20000 && last < 10000; ++made) {
        std::thread t([&] {
            last = zThread::CurrentThreadID();
            size_t width = std::to_string(last).size();
            if (width < 6 && !seen[width]) {
                seen[width] = true;
                writers.push_back(last);
                zTrace::Default()->TraceNote("width %zu\n", width);
            }
        });
        t.join();
    }
    ASSERT_GE(last, 10000);
    zTrace::SetReportOnShutdown(false);
    Stop();
    zTrace::SetReportOnShutdown(true);

    std::string want;
    for (int id : writers)
        want += "[T] - " + Prefix(id) + "width " + std::to_string(std::to_string(id).size()) + "\n";
    EXPECT_EQ(Masked(Path("trace.txt")), want);
    EXPECT_EQ(Prefix(12), "  12: ");
    EXPECT_EQ(Prefix(12345), "1234: ");
}

TEST_F(TraceLog, ConcurrentLinesNeverInterleave) {
    Boot();
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    std::vector<int> ids(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ids] {
            ids[t] = zThread::CurrentThreadID();
            zTrace* trace = zTrace::Default();
            for (int i = 0; i < kLines; ++i)
                trace->TraceNote("writer %d line %d of a line long enough to be split if it could be\n", t,
                                 i);
        });
    for (std::thread& t : threads)
        t.join();
    zTrace::SetReportOnShutdown(false);
    Stop();
    zTrace::SetReportOnShutdown(true);

    std::istringstream log(Masked(Path("trace.txt")));
    std::regex shape(
        R"(\[T\] - ( *\d+): writer (\d) line (\d+) of a line long enough to be split if it could be)");
    std::vector<int> next(kThreads, 0);
    std::string line;
    int total = 0;
    while (std::getline(log, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        int t = std::stoi(m[2]);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(m[1].str() + ": ", Prefix(ids[t]));
        EXPECT_EQ(std::stoi(m[3]), next[t]) << "lines of one thread keep their order";
        ++next[t];
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(TraceLog, WithoutAFileLinesGoToStandardOutput) {
    // The folder of the log does not exist: the file cannot be opened.
    Boot("missing_folder/trace.txt");
    testing::internal::CaptureStdout();
    zTrace::Default()->TraceNote("to stdout %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), MyPrefix() + "to stdout 1\n");
    zBuffer log;
    EXPECT_EQ(zTrace::GetCurrentLog(log), -1);
    testing::internal::CaptureStdout();
    Stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), MyPrefix() + "------\n\n");

    // After the log shut down, lines go to standard output too.
    Boot();
    zTrace::SetReportOnShutdown(false);
    zTrace::Shutdown();
    zTrace::SetReportOnShutdown(true);
    testing::internal::CaptureStdout();
    zTrace::Default()->TraceNote("late\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), MyPrefix() + "late\n");
    zThread::Shutdown();
    booted = false;
    EXPECT_EQ(Slurp(Path("trace.txt")), "");
}

TEST_F(TraceLog, LongMessagesAreCutAndIndentStaysInRange) {
    Boot();
    zTrace* trace = zTrace::Default();
    const std::string longText(5000, 'x');
    trace->TraceNote("%s\n", longText.c_str());
    trace->Indent(-3);
    EXPECT_EQ(trace->IndentLevel(), 0);
    trace->Indent(5000);
    EXPECT_EQ(trace->IndentLevel(), zTrace::kMaxIndent);
    trace->TraceNote("deep\n");
    trace->Indent(-5000);
    trace->Indent(2);
    trace->TraceNote("two\n");
    trace->Indent(-2);
    zTrace::SetReportOnShutdown(false);
    Stop();
    zTrace::SetReportOnShutdown(true);

    const std::string p = MyPrefix();
    const std::string want = "[T] - " + p + std::string(zTrace::kMaxLineText - 1, 'x') + "\n" + "[T] - " + p +
                             std::string(zTrace::kMaxLineText - 1, ' ') + "\n" + "[T] - " + p + "    two\n";
    EXPECT_EQ(Masked(Path("trace.txt")), want);
}

TEST_F(TraceLog, RedirectionToAFileOrAStream) {
    Boot();
    zTrace* trace = zTrace::Default();
    trace->TraceNote("before\n");
    {
        zTraceToFile redirect(Name("side.txt").c_str(), nullptr);
        EXPECT_TRUE(redirect.IsRedirected());
        trace->TraceNote("to the side file\n");
        zBuffer memory;
        zBufferStream stream(memory, 64);
        {
            zTraceToFile inner(nullptr, &stream);
            trace->TraceNote("to the stream\n");
        }
        unsigned size = 0;
        ASSERT_EQ(stream.StreamSize(&size), 0);
        EXPECT_EQ(MaskTimes(std::string(reinterpret_cast<char*>(memory.GetData()), size),
                            TimesBetween(started, time(nullptr))),
                  "[T] - " + MyPrefix() + "to the stream\n");
        trace->TraceNote("side again\n");
    }
    {
        // A folder that does not exist: nothing is redirected.
        zTraceToFile nowhere(Name("no_such_folder/x.txt").c_str(), nullptr);
        EXPECT_FALSE(nowhere.IsRedirected());
        trace->TraceNote("still main\n");
    }
    {
        // Someone else changed the thread's stream behind the redirect's back.
        zBuffer memory;
        zBuffer otherMemory;
        zBufferStream stream(memory, 64);
        zBufferStream other(otherMemory, 64);
        zTraceToFile redirect(nullptr, &stream);
        trace->set_stream(&other);
    }
    EXPECT_EQ(trace->stream(), nullptr);
    zTrace::SetReportOnShutdown(false);
    Stop();
    zTrace::SetReportOnShutdown(true);

    const std::string p = MyPrefix();
    EXPECT_EQ(Masked(Path("side.txt")), "[T] - " + p + "to the side file\n" + "[T] - " + p + "side again\n");
    EXPECT_EQ(Masked(Path("trace.txt")), "[T] - " + p + "before\n" + "[T] - " + p + "still main\n" +
                                             "[T] - " + p + "zTraceToFile::~zTraceToFile -- inernal error\n");
}

TEST_F(TraceLog, RedirectionRefusesALinkOrAnotherNameOfAFile) {
    Boot();
    const std::string victim = Path("victim.txt");
    {
        std::ofstream out(victim);
        out << "kept\n";
    }
    ASSERT_EQ(symlink(victim.c_str(), Path("link.txt").c_str()), 0);
    ASSERT_EQ(link(victim.c_str(), Path("hard.txt").c_str()), 0);
    zTrace* trace = zTrace::Default();
    for (const char* name : {"link.txt", "hard.txt"}) {
        zTraceToFile redirect(Name(name).c_str(), nullptr);
        EXPECT_FALSE(redirect.IsRedirected()) << name;
        trace->TraceNote("main %s\n", name);
    }
    zTrace::SetReportOnShutdown(false);
    Stop();
    zTrace::SetReportOnShutdown(true);

    EXPECT_EQ(Slurp(victim), "kept\n");
    const std::string p = MyPrefix();
    EXPECT_EQ(Masked(Path("trace.txt")), "[T] - " + p + "main link.txt\n" + "[T] - " + p + "main hard.txt\n");
}

TEST_F(TraceLog, CurrentLogWholeAndAsBase64) {
    Boot();
    zBuffer log;
    zString text;
    EXPECT_EQ(zTrace::GetCurrentLog(log), 0);
    EXPECT_EQ(log.GetSize(), 0u);
    EXPECT_EQ(zTrace::GetCurrentLogAsBase64(text), -1) << "an empty log";

    zTrace::Default()->TraceNote("first\n");
    zTrace::Default()->TraceNote("second \xC3\xA9\n");
    const std::string file = Slurp(Path("trace.txt"));
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(zTrace::GetCurrentLog(log), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(log.GetData()), log.GetSize()), file);

    ASSERT_EQ(zTrace::GetCurrentLogAsBase64(text), 0);
    std::vector<char> decoded(static_cast<size_t>(Base64decode_len(text.Str())));
    int n = Base64decode(decoded.data(), text.Str());
    EXPECT_EQ(std::string(decoded.data(), static_cast<size_t>(n)), file);

    Stop();
    EXPECT_EQ(zTrace::GetCurrentLog(log), -1) << "no log file after shut-down";
    EXPECT_EQ(zTrace::GetCurrentLogAsBase64(text), -1);
}

} // namespace
