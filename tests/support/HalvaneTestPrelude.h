// Precompiled into every test program: GoogleTest, GoogleMock and the standard headers most tests
// use, so that no test file parses them again.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace halvane_test {
// Wraps a test environment so that it is set up only in a run that holds a test of the file that
// registered it. A folder's test files share one program, and CTest runs each test in a process
// of its own, so an environment must not boot or start what other files' tests do not expect.
testing::Environment* ScopedToFile(testing::Environment* environment, const char* file);
} // namespace halvane_test

// Every environment a test file registers is scoped to that file. (__FILE__ names the test file
// itself in a batch of test files too.)
#define AddGlobalTestEnvironment(environment)                                                      \
    AddGlobalTestEnvironment(::halvane_test::ScopedToFile((environment), __FILE__))
