// The module boot: start order, dependencies, late registration, reverse stop.
#include "FreshProcess.h"
#include "zBoot.h"
#include "zBootIncludeModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr int kModules = 6; // A..F
std::string g_events;
std::function<void()> g_onStart[kModules];
int g_moduleCalls = 0;

void Note(const std::string& event) {
    if (!g_events.empty()) g_events += ' ';
    g_events += event;
}

// The order is taken when a start function returns: the note comes after
// whatever the module does first.
template <int N> void Start() {
    if (g_onStart[N]) g_onStart[N]();
    Note(std::string("+") + char('A' + N));
}
template <int N> void Stop() {
    Note(std::string("-") + char('A' + N));
}
void ModuleFunction() {
    ++g_moduleCalls;
}

constexpr int Code(int n) {
    return 0x74737430 + n;
} // 'tst0' + n

template <int N> void Register() {
    zBoot(Start<N>, Stop<N>, Code(N));
}

enum { A, B, C, D, E, F };

struct Scenario {
    const char* name;
    std::function<void()> arrange; // registrations and start hooks
    std::function<void()> act;     // what happens instead of a plain Startup, if set
    const char* afterStart;
    const char* afterStop;
};

class Boot : public ::testing::Test {
protected:
    // Discards whatever registered at load time (in the new process a test runs in, nothing
    // has started, so nothing is stopped).
    static void Discard() {
        zBoot::Shutdown();
        Reset();
    }
    static void Reset() {
        g_events.clear();
        for (auto& hook : g_onStart)
            hook = nullptr;
        g_moduleCalls = 0;
    }
};

TEST_F(Boot, StartAndStopOrders) {
    // The boot is the process's, and other tests of this program start it: the scenarios run in
    // a new process of this program.
    const auto scenario = [] {
        Discard();
        const Scenario scenarios[] = {
            {"registration order, stopped in reverse",
             [] {
                 Register<A>();
                 Register<B>();
                 Register<C>();
             },
             nullptr, "+A +B +C", "-C -B -A"},
            {"a dependency registered later starts first and stops last",
             [] {
                 Register<A>();
                 Register<C>();
                 Register<B>();
                 g_onStart[A] = [] { zBoot::Depends(Code(B), ModuleFunction); };
             },
             nullptr, "+B +A +C", "-C -A -B"},
            {"a chain of dependencies",
             [] {
                 Register<A>();
                 Register<B>();
                 Register<C>();
                 g_onStart[A] = [] { zBoot::Depends(Code(C), ModuleFunction); };
                 g_onStart[C] = [] { zBoot::Depends(Code(B), ModuleFunction); };
             },
             nullptr, "+B +C +A", "-A -C -B"},
            {"a dependency already running is not started again",
             [] {
                 Register<A>();
                 Register<B>();
                 g_onStart[B] = [] { zBoot::Depends(Code(A), ModuleFunction); };
             },
             nullptr, "+A +B", "-B -A"},
            {"a missing dependency is ignored",
             [] {
                 Register<A>();
                 g_onStart[A] = [] { zBoot::Depends(Code(F), ModuleFunction); };
             },
             nullptr, "+A", "-A"},
            {"a dependency cycle starts each module once",
             [] {
                 Register<A>();
                 Register<B>();
                 g_onStart[A] = [] { zBoot::Depends(Code(B), ModuleFunction); };
                 g_onStart[B] = [] { zBoot::Depends(Code(A), ModuleFunction); };
             },
             nullptr, "+B +A", "-A -B"},
            {"a duplicate code keeps the first registration",
             [] {
                 Register<A>();
                 zBoot(Start<B>, Stop<B>, Code(A));
             },
             nullptr, "+A", "-A"},
            {"a module registered by a start function starts at once",
             [] {
                 Register<A>();
                 Register<B>();
                 g_onStart[A] = [] { Register<D>(); };
             },
             nullptr, "+D +A +B", "-B -A -D"},
            {"a module registered after the boot starts inside its registration",
             [] {
                 Register<A>();
                 Register<B>();
             },
             [] {
                 zBoot::Startup();
                 Register<C>();
                 Note("registered");
             },
             "+A +B +C registered", "-C -B -A"},
            {"Depends before the boot starts the module early, once",
             [] {
                 Register<A>();
                 Register<B>();
             },
             [] {
                 zBoot::Depends(Code(B), ModuleFunction);
                 zBoot::Startup();
                 zBoot::Startup();
             },
             "+B +A", "-A -B"},
            {"modules without functions take their place in the order",
             [] {
                 Register<A>();
                 zBoot(nullptr, nullptr, Code(E));
                 Register<B>();
                 g_onStart[A] = [] { zBoot::Depends(Code(E), ModuleFunction); };
             },
             nullptr, "+A +B", "-B -A"},
            {"a Shutdown without a Startup stops nothing",
             [] {
                 Register<A>();
                 Register<B>();
             },
             [] {
                 zBoot::Shutdown();
                 zBoot::Startup(); // the registry is gone with its modules
             },
             "", ""},
            {"a registration after Shutdown waits for the next Startup", [] { Register<A>(); },
             [] {
                 zBoot::Startup();
                 zBoot::Shutdown();
                 Register<B>();
                 Note("registered");
                 zBoot::Startup();
             },
             "+A -A registered +B", "-B"},
        };
        for (const Scenario& s : scenarios) {
            SCOPED_TRACE(s.name);
            Reset();
            s.arrange();
            if (s.act)
                s.act();
            else
                zBoot::Startup();
            EXPECT_EQ(g_events, s.afterStart);
            g_events.clear();
            zBoot::Shutdown();
            EXPECT_EQ(g_events, s.afterStop);
            g_events.clear();
            zBoot::Shutdown();
            EXPECT_EQ(g_events, "") << "a second Shutdown stops nothing";
        }
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            scenario();
            ExitWithFailures();
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(Boot, DependsAndIncludeCallTheModuleFunction) {
    // In a new process of this program, as above.
    const auto scenario = [] {
        Discard();
        Register<A>();
        zBoot::Depends(Code(A), ModuleFunction);
        zBoot::Depends(Code(F), ModuleFunction);
        EXPECT_EQ(g_moduleCalls, 2) << "called whether or not the module exists";
        zBootIncludeModule include(ModuleFunction);
        EXPECT_EQ(g_moduleCalls, 3);
        EXPECT_EQ(g_events, "+A");
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            scenario();
            ExitWithFailures();
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
