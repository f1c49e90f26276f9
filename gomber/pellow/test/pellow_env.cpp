#include "pellow_env.h"

#include "scScreen.h"

#include "zBoot.h"

namespace pellowtest {

namespace {

class Env : public testing::Environment {
public:
    void TearDown() override {
        scScreenClose();
        if (g_xvfb) {
            g_xvfb->Stop();
            delete g_xvfb;
            g_xvfb = nullptr;
        }
        if (fBooted) zBoot::Shutdown();
    }
    bool fBooted = false;
};

Env* const g_env = new Env;
// For every test of the program, whichever file it is in: the name in parentheses escapes the
// macro that scopes an environment to the file that registers it (this one holds no test).
[[maybe_unused]] testing::Environment* const g_registered = (testing::AddGlobalTestEnvironment)(g_env);

} // namespace

void BootCore() {
    if (!g_env->fBooted) {
        zBoot::Startup();
        g_env->fBooted = true;
    }
}

const std::string& DisplayName() {
    static const std::string empty;
    BootCore();
    if (!g_xvfb) {
        g_xvfb = new Xvfb;
        // A missing Xvfb is a failure, never a silent skip.
        if (!g_xvfb->Start(kScreenWidth, kScreenHeight)) {
            ADD_FAILURE() << "Xvfb could not be started (package xvfb)";
            return empty;
        }
        if (scScreenOpen(g_xvfb->Name().c_str()) != 0)
            ADD_FAILURE() << "cannot connect to " << g_xvfb->Name();
    }
    return g_xvfb->Name();
}

} // namespace pellowtest
