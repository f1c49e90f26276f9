#include "FreshProcess.h"
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zIDGenerator.h"
#include "zString.h"

namespace {

// Nothing may have drawn an id before.
TEST(zIDGenerator, FirstIdsCountFromOneWhateverTheKind) {
    // Ids count for the process: the first ones are drawn in a new process of this program.
    const auto scenario = [] {
        ASSERT_EQ(zIDGenerator::fCurrentID.load(), 0u) << "an id was generated before the first test";
        EXPECT_EQ(zIDGenerator::Generate('o'), 1u);
        EXPECT_EQ(zIDGenerator::Generate('x'), 2u);
        EXPECT_EQ(GetIDFromZGenerator(), 3u);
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

TEST(zIDGenerator, IdsAreUniqueAcrossThreads) {
    const int threads = 4, each = 5000;
    std::vector<std::vector<unsigned>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&got, t] {
            for (int i = 0; i < each; ++i)
                got[static_cast<size_t>(t)].push_back(zIDGenerator::Generate('o'));
        });
    for (auto& th : pool)
        th.join();
    std::set<unsigned> all;
    for (auto& v : got) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(threads * each));
    EXPECT_EQ(*all.begin() + threads * each - 1, *all.rbegin()) << "no gaps";
}

TEST(zIDGeneratorDeathTest, RunningOutOfIdsEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Without a trace file the trace goes to standard output; the death test reads stderr.
            dup2(2, 1);
            zIDGenerator::fCurrentID = 0xFFFFFFFCu;
            if (zIDGenerator::Generate('o') != 0xFFFFFFFDu) exit(7);
            zIDGenerator::Generate('o');
            exit(8);
        },
        testing::ExitedWithCode(1), "zIDGenerator: Please contact quor tech support error: id overflow");
}

TEST(zIDGenerator, UUIDsAreRandomAndCanonical) {
    zString a, b;
    const char* text = zIDGenerator::GenerateUUID(a);
    EXPECT_EQ(text, a.Str());
    zIDGenerator::GenerateUUID(b);
    const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(a.Str(), canonical)) << a.Str();
    EXPECT_TRUE(std::regex_match(b.Str(), canonical)) << b.Str();
    EXPECT_NE(std::string(a.Str()), std::string(b.Str()));
    zString c("old text");
    zIDGenerator::GenerateUUID(c);
    EXPECT_EQ(c.Length(), 36u);
}

} // namespace
