#include "zThread.h"
#include "zTime.h"

#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <errno.h>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace threads_test;

namespace {

// A zThreadMain that runs a function and reports its own deletion.
struct Runner : zThreadMain {
    explicit Runner(std::function<int()> body, std::atomic<bool>* deleted = nullptr)
        : body(std::move(body)), deleted(deleted) {}
    ~Runner() override {
        if (deleted) deleted->store(true);
    }
    int Main(int argc, char const** argv) override {
        if (argc != 0 || argv != nullptr) return -99;
        return body();
    }
    std::function<int()> body;
    std::atomic<bool>* deleted;
};

// A thread-local object that reports its deletion.
struct Tracked : zThreadTLS {
    explicit Tracked(std::atomic<int>* deletions) : deletions(deletions) {}
    ~Tracked() override { deletions->fetch_add(1); }
    std::atomic<int>* deletions;
};

int run_and_wait(zThreadMain* main, char flags, char priority = 4, const char* name = "test thread") {
    zThread* t = zThread::Factory(name, main, flags, priority);
    int result = t->WaitForExit();
    delete t;
    return result;
}

// Typed slots are few (31 a process): each kind is reserved once for all tests.
int array_slot() {
    static const int key = zThread::TLS_ReserveInt32ArraySlot();
    return key;
}

int class_slot() {
    static const int key = zThread::TLS_ReserveClassSlot();
    return key;
}

int own_nice() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The kernel id of the thread whose name is `name`, or 0.
pid_t task_named(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    pid_t found = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) found = static_cast<pid_t>(atoi(e->d_name));
    }
    closedir(dir);
    return found;
}

} // namespace

// Numbering starts with the first thread that uses the package; checked in a
// process of its own so that no earlier test has used it.
static int ids_in_fresh_process() {
    if (zThread::CurrentThreadID() != 1 || !zThread::IsCurrentThreadMain()) return 1;
    std::atomic<int> seen{0};
    std::atomic<bool> seenMain{true};
    zThread* t = zThread::Factory("ids", new Runner([&] {
                                      seen = zThread::CurrentThreadID();
                                      seenMain = zThread::IsCurrentThreadMain();
                                      return 0;
                                  }),
                                  zThread::kDeleteMain, 4);
    if (t->ThreadID() != 2) return 2;
    t->WaitForExit();
    delete t;
    if (seen != 2 || seenMain) return 3;
    int foreignID = 0;
    std::thread foreign([&] { foreignID = zThread::CurrentThreadID(); });
    foreign.join();
    if (foreignID != 3) return 4;
    zThread* next = zThread::Factory("ids", new Runner([] { return 0; }), zThread::kDeleteMain, 4);
    int nextID = next->ThreadID();
    next->WaitForExit();
    delete next;
    if (nextID != 4) return 5;
    if (zThread::CurrentThreadID() != 1) return 6;
    return 0;
}

TEST(zThreadDeathTest, IdsCountFromTheFirstUser) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ids_in_fresh_process()), ::testing::ExitedWithCode(0), "");
}

TEST(zThread, FlagsDecideWhoDeletesWhat) {
    {
        std::atomic<bool> deleted{false};
        Runner* main = new Runner([] { return 42; }, &deleted);
        EXPECT_EQ(42, run_and_wait(main, 0));
        EXPECT_FALSE(deleted.load()) << "without flag 1 the caller keeps its main";
        delete main;
    }
    {
        std::atomic<bool> deleted{false};
        EXPECT_EQ(7, run_and_wait(new Runner([] { return 7; }, &deleted), zThread::kDeleteMain));
        EXPECT_TRUE(deleted.load()) << "flag 1: main deleted when Main returned";
    }
    {
        std::atomic<bool> deleted{false};
        std::atomic<bool> ran{false};
        zThread::Factory("self deleting",
                         new Runner(
                             [&] {
                                 ran = true;
                                 return 0;
                             },
                             &deleted),
                         zThread::kDeleteMain | zThread::kSelfDelete, 4);
        ASSERT_TRUE(eventually([&] { return deleted.load(); }));
        EXPECT_TRUE(ran.load());
    }
}

TEST(zThread, OwnerMayDeleteWithoutWaiting) {
    std::atomic<bool> go{false};
    std::atomic<bool> deleted{false};
    zThread* t = zThread::Factory("orphan",
                                  new Runner(
                                      [&] {
                                          while (!go.load())
                                              std::this_thread::yield();
                                          return 3;
                                      },
                                      &deleted),
                                  zThread::kDeleteMain, 4);
    delete t;
    go = true;
    ASSERT_TRUE(eventually([&] { return deleted.load(); }));
}

TEST(zThread, WaitStartReturnsOnceTheThreadIsNamedAndPrioritised) {
    std::atomic<bool> go{false};
    const int niceBefore = own_nice();
    zThread* t = zThread::Factory("start probe", new Runner([&] {
                                      while (!go.load())
                                          std::this_thread::yield();
                                      return 0;
                                  }),
                                  zThread::kDeleteMain | zThread::kWaitStart, 6);
    pid_t tid = task_named("start probe");
    ASSERT_NE(0, tid) << "Factory returned before the thread had begun";
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (niceBefore <= 10) {
        EXPECT_EQ(10, nice) << "Factory returned before the priority was applied";
    }
    go = true;
    EXPECT_EQ(0, t->WaitForExit());
    delete t;
}

TEST(zThread, NamesGoToTheSystemCutTo15Bytes) {
    struct Case {
        const char* given;
        const char* seen;
    };
    const Case cases[] = {
        {"http server thread", "http server thr"},
        {"signal thread", "signal thread"},
        {"exactly15bytes!", "exactly15bytes!"},
    };
    for (const Case& c : cases) {
        std::string seen;
        run_and_wait(new Runner([&] {
                         char name[64] = {};
                         pthread_getname_np(pthread_self(), name, sizeof(name));
                         seen = name;
                         return 0;
                     }),
                     zThread::kDeleteMain, 4, c.given);
        EXPECT_EQ(c.seen, seen);
    }
}

// Levels 1 and 2 ask for fixed-priority scheduling and fall back to a nice
// value when the system refuses; the others set nice values (6 the highest),
// 4 and unknown levels change nothing. A system may refuse a more favourable
// nice value than inherited: then the thread keeps what it had.
TEST(zThread, PriorityLevelsMapToTheScheduler) {
    struct Case {
        int level;
        int fifo; // 0: stays time-sharing
        int nice; // target nice value; kKeep: the inherited one
    };
    const int kKeep = 100;
    const Case cases[] = {
        {1, 20, -20}, {2, 15, -18}, {3, 0, -10},   {4, 0, kKeep},
        {5, 0, 1},    {6, 0, 10},   {7, 0, kKeep}, {0, 0, kKeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const int inherited = own_nice();
        int policy = -1, fifo = -1, nice = 0;
        run_and_wait(new Runner([&] {
                         struct sched_param param;
                         pthread_getschedparam(pthread_self(), &policy, &param);
                         fifo = param.sched_priority;
                         nice = own_nice();
                         return 0;
                     }),
                     zThread::kDeleteMain, static_cast<char>(c.level));
        if (c.fifo && policy == SCHED_FIFO) {
            EXPECT_EQ(c.fifo, fifo);
            continue;
        }
        EXPECT_EQ(SCHED_OTHER, policy);
        if (c.nice == kKeep) {
            EXPECT_EQ(inherited, nice);
        } else if (c.nice >= inherited) {
            EXPECT_EQ(c.nice, nice);
        } else {
            EXPECT_TRUE(nice == c.nice || nice == inherited) << nice;
        }
    }
}

TEST(zThread, Int32ArraySlotGrowsToTwiceTheAskedLength) {
    int key = array_slot();
    ASSERT_GE(key, 0);
    Actor fresh;
    fresh
        .post([&] {
            int* array = nullptr;
            int length = -1;
            ASSERT_EQ(0, zThread::TLS_GetInt32Array(key, &array, &length, 5));
            ASSERT_EQ(10, length);
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(0, array[i]);
            for (int i = 0; i < 10; ++i)
                array[i] = i + 1;

            int* same = nullptr;
            ASSERT_EQ(0, zThread::TLS_GetInt32Array(key, &same, &length, 3));
            EXPECT_EQ(array, same);
            EXPECT_EQ(10, length);

            int* grown = nullptr;
            ASSERT_EQ(0, zThread::TLS_GetInt32Array(key, &grown, &length, 11));
            ASSERT_EQ(22, length);
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(i + 1, grown[i]);
            for (int i = 10; i < 22; ++i)
                EXPECT_EQ(0, grown[i]);

            zThread::TLS_FreeInt32Array(key);
            ASSERT_EQ(0, zThread::TLS_GetInt32Array(key, &array, &length, 1));
            EXPECT_EQ(2, length);
            EXPECT_EQ(0, array[0]);
        })
        .get();

    // Each thread has its own array.
    Actor other;
    other
        .post([&] {
            int* array = nullptr;
            int length = 0;
            ASSERT_EQ(0, zThread::TLS_GetInt32Array(key, &array, &length, 1));
            EXPECT_EQ(2, length);
            EXPECT_EQ(0, array[0]);
        })
        .get();
}

TEST(zThread, ClassSlotKeepsTheFirstObject) {
    int key = class_slot();
    ASSERT_GE(key, 0);
    std::atomic<int> deletions{0};
    Actor a;
    a.post([&] {
         EXPECT_EQ(nullptr, zThread::TLS_GetClass(key));
         Tracked* first = new Tracked(&deletions);
         EXPECT_EQ(0, zThread::TLS_SetClass(key, first));
         EXPECT_EQ(first, zThread::TLS_GetClass(key));
         EXPECT_EQ(-1, zThread::TLS_SetClass(key, new Tracked(&deletions)));
         EXPECT_EQ(1, deletions.load()) << "the second object is deleted at once";
         EXPECT_EQ(first, zThread::TLS_GetClass(key));
         // The record is of the class kind: no array from it.
         int* array = reinterpret_cast<int*>(1);
         int length = 9;
         EXPECT_EQ(-1, zThread::TLS_GetInt32Array(key, &array, &length, 4));
         EXPECT_EQ(nullptr, array);
         EXPECT_EQ(0, length);
         // The caller's own end: the object goes.
         zThread::TLS_ThreadEnd();
         EXPECT_EQ(2, deletions.load());
         EXPECT_EQ(nullptr, zThread::TLS_GetClass(key));
     }).get();
}

// A refused object is deleted whatever the reason, so no caller leaks it or
// frees it twice.
TEST(zThread, ClassSlotDeletesEveryObjectItRefuses) {
    const int arrayKey = array_slot();
    ASSERT_GE(arrayKey, 0);
    const struct {
        const char* why;
        int key;
    } cases[] = {
        {"a negative key", -1},
        {"a slot of the array kind", arrayKey},
        {"a key that was never reserved", 1 << 20},
    };
    Actor a;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::atomic<int> deletions{0};
        a.post([&] {
             int* array;
             int length;
             ASSERT_EQ(0, zThread::TLS_GetInt32Array(arrayKey, &array, &length, 1));
             EXPECT_EQ(-1, zThread::TLS_SetClass(c.key, new Tracked(&deletions)));
             EXPECT_EQ(1, deletions.load());
             EXPECT_EQ(nullptr, zThread::TLS_GetClass(c.key));
         }).get();
    }
}

TEST(zThread, NegativeKeysAreRefused) {
    int* array = reinterpret_cast<int*>(1);
    int length = 3;
    EXPECT_EQ(-1, zThread::TLS_GetInt32Array(-1, &array, &length, 4));
    EXPECT_EQ(nullptr, array);
    EXPECT_EQ(0, length);
    EXPECT_EQ(nullptr, zThread::TLS_GetClass(-1));
    zThread::TLS_FreeInt32Array(-1);
    EXPECT_EQ(nullptr, zThread::TLS_GetData(-1));
    int data = 0;
    EXPECT_EQ(-1, zThread::TLS_SetData(-1, &data));
}

TEST(zThread, ThreadDataIsFreedWhenTheThreadEnds) {
    int classKey = class_slot();
    int arrayKey = array_slot();
    ASSERT_GE(classKey, 0);
    ASSERT_GE(arrayKey, 0);
    std::atomic<int> deletions{0};
    auto fill = [&] {
        int* array;
        int length;
        zThread::TLS_GetInt32Array(arrayKey, &array, &length, 8);
        return zThread::TLS_SetClass(classKey, new Tracked(&deletions));
    };
    EXPECT_EQ(0, run_and_wait(new Runner(fill), zThread::kDeleteMain));
    EXPECT_EQ(1, deletions.load()) << "a thread made by Factory frees its objects after Main";

    // A thread we did not make frees them at its exit too.
    std::thread foreign(fill);
    foreign.join();
    EXPECT_EQ(2, deletions.load());
}

TEST(zThread, PlainSlotsAndManagedMark) {
    int key = zThread::TLS_ReserveSlot();
    ASSERT_GE(key, 0);
    int here = 1, there = 2;
    ASSERT_EQ(0, zThread::TLS_SetData(key, &here));
    bool managedThere = false;
    void* seenThere = &here;
    run_and_wait(new Runner([&] {
                     seenThere = zThread::TLS_GetData(key);
                     zThread::TLS_SetData(key, &there);
                     managedThere = zThread::TLS_IsManagedThread();
                     return 0;
                 }),
                 zThread::kDeleteMain);
    EXPECT_EQ(nullptr, seenThere);
    EXPECT_EQ(&here, zThread::TLS_GetData(key));
    EXPECT_TRUE(managedThere);

    bool before = true, after = false;
    std::thread foreign([&] {
        before = zThread::TLS_IsManagedThread();
        zThread::TLS_ThreadBegin();
        after = zThread::TLS_IsManagedThread();
    });
    foreign.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
}

static int typed_slot_limit_in_fresh_process() {
    zThread::Startup();
    int made = 0;
    for (int i = 0; i < 40; ++i) {
        int key = (i % 2) ? zThread::TLS_ReserveClassSlot() : zThread::TLS_ReserveInt32ArraySlot();
        if (key < 0) break;
        ++made;
    }
    if (zThread::TLS_ReserveClassSlot() != -1) return 100;
    return made;
}

TEST(zThreadDeathTest, AtMost31TypedSlots) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(typed_slot_limit_in_fresh_process()), ::testing::ExitedWithCode(31), "");
}

static int shutdown_in_fresh_process() {
    zThread::Startup();
    std::atomic<int> deletions{0};
    int key = zThread::TLS_ReserveClassSlot();
    if (zThread::TLS_SetClass(key, new Tracked(&deletions)) != 0) return 1;
    zThread::Shutdown();
    if (deletions != 1) return 2;
    if (zThread::TLS_GetClass(key) != nullptr) return 3;
    // The package works again after a new start.
    zThread::Startup();
    if (zThread::TLS_ReserveClassSlot() < 0) return 4;
    if (zThread::CurrentThreadID() != 1) return 5;
    return 0;
}

TEST(zThreadDeathTest, ShutdownFreesTheCallersData) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(shutdown_in_fresh_process()), ::testing::ExitedWithCode(0), "");
}

TEST(zThread, Sleeps) {
    long long before = zTime::MicroNow();
    zThread::MicroSleep(20000);
    EXPECT_GE(zTime::MicroNow() - before, 20000);

    long long until = zTime::MicroNow() + 30000;
    zThread::MicroSleepUntil(until);
    EXPECT_GE(zTime::MicroNow(), until);

    // A time in the past returns at once, however far back.
    Actor sleeper;
    auto past = sleeper.post([] {
        zThread::MicroSleepUntil(zTime::MicroNow() - 1000000000000LL);
        zThread::MicroSleepUntil(0);
        zThread::MicroSleep(0);
        return true;
    });
    EXPECT_TRUE(ready(past));
}

// When no thread can be made, Factory neither hangs on its start signal nor
// loses track of the main it was handed.
static int creation_failure_in_fresh_process() {
    if (!make_thread_creation_fail()) return 1;

    std::atomic<bool> ran{false};
    std::atomic<bool> deleted{false};
    auto body = [&] {
        ran = true;
        return 0;
    };
    zThread* t =
        zThread::Factory("never", new Runner(body, &deleted), zThread::kDeleteMain | zThread::kWaitStart, 4);
    if (t == nullptr) return 3;
    if (t->Started()) return 2;
    if (t->WaitForExit() != -1) return 4;
    delete t;
    if (!deleted) return 5;

    deleted = false;
    if (zThread::Factory("never", new Runner(body, &deleted), zThread::kDeleteMain | zThread::kSelfDelete, 4))
        return 6;
    if (!deleted || ran) return 7;
    return 0;
}

TEST(zThreadDeathTest, CreationFailureIsReportedNotHung) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(creation_failure_in_fresh_process()), ::testing::ExitedWithCode(0), "");
}
