#pragma once

#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Some state lasts for the process (registrations, a booted module, an
// application object, the environment), so checks that need a process in
// which none of it has happened yet go to a new run of the test program. The
// scenario runs there with the usual assertions; their failures come back on
// its standard error.

// A sanitizer's allocator ends the program when it cannot give memory; in a fresh process started
// after this call it answers null instead, as the system's does, and refuses more than 1 GiB at once
// (its reserved address space would otherwise grant what a capped one cannot). Its warning that it
// did is expected for the rest of the case, and is no report.
inline void LetSanitizerAllocatorsReturnNull() {
    halvane_test::ExpectAllocationFailureWarnings(true);
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* before = std::getenv(name);
        const std::string options = std::string(before ? before : "") + (before && *before ? ":" : "") +
                                    "allocator_may_return_null=1:max_allocation_size_mb=1024";
        setenv(name, options.c_str(), 1);
    }
}

[[noreturn]] inline void ExitWithFailures() {
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "?",
                         part.line_number(), part.message());
    }
    std::exit(result->Failed() ? 1 : 0);
}

#define EXPECT_IN_FRESH_PROCESS(scenario)                                                                    \
    do {                                                                                                     \
        const std::string freshStyle = GTEST_FLAG_GET(death_test_style);                                     \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                      \
        EXPECT_EXIT(                                                                                         \
            {                                                                                                \
                scenario();                                                                                  \
                ExitWithFailures();                                                                          \
            },                                                                                               \
            testing::ExitedWithCode(0), "");                                                                 \
        GTEST_FLAG_SET(death_test_style, freshStyle);                                                        \
    } while (0)
