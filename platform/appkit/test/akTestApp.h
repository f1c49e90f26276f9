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
    // Runs the main loop until `done` answers true or the seconds pass; true when done.
    static bool RunUntil(const std::function<bool()>& done, double seconds = 10.0);
};
