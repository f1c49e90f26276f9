#pragma once

#include <functional>
#include <string>
#include <vector>

#include "appkit/akApplication.h"

// The shared application of the test programs of this folder: made once per
// program; exceptions caught by the loop go to a hook the tests set.
class akTestApplication : public akApplication {
public:
    std::function<void(const std::string&, const std::string&, size_t)> onException;
    void ReportException(const std::string& name, const std::string& reason,
                         const std::vector<StackFrame>& stack) override {
        if (onException) onException(name, reason, stack.size());
    }
};

class akTestApp {
public:
    static akTestApplication* Get();
    // Replaces the shared application with a new one that has not launched
    // yet (launching happens once per application object).
    static akTestApplication* Renew();
    // For EXPECT_EXIT statements run in a new process of the test program:
    // prints the failures of the running test and exits with 1 when it failed, else 0.
    [[noreturn]] static void ExitWithTestResult();
    // Runs the main loop until `done` answers true or the seconds pass; true when done.
    static bool RunUntil(const std::function<bool()>& done, double seconds = 10.0);
};
