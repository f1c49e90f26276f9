#include "zStrStr.h"
#include "zStringID.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kGenerated = 0x73000000;

// Each test starts with a fresh process-wide registry.
class zStringIDTest : public testing::Test {
protected:
    void SetUp() override {
        zStringID::Shutdown();
        zStringID::Startup();
        reg = zStringID::Default();
    }
    void TearDown() override { zStringID::Shutdown(); }
    zStringID* reg = nullptr;
};

TEST_F(zStringIDTest, NewNamesGetGeneratedIdsInOrder) {
    EXPECT_EQ(reg->IDForString("alpha", false), kGenerated | 1);
    EXPECT_EQ(reg->IDForString("alpha", false), kGenerated | 1);
    EXPECT_EQ(zStringID::ID("alpha"), kGenerated | 1);
    EXPECT_EQ(zStringID::ID("beta"), kGenerated | 2);
    EXPECT_EQ(zStringID::ID("Alpha"), kGenerated | 3); // names are case-sensitive
    EXPECT_STREQ(reg->StringForID(kGenerated | 2, nullptr), "beta");
}

TEST_F(zStringIDTest, LookupOnlyRegistersNothing) {
    EXPECT_EQ(reg->IDForString("ghost", true), 0);
    EXPECT_EQ(reg->IDForString("ghost", true), 0);
    EXPECT_EQ(reg->StringForID(kGenerated | 1, "none"), std::string("none"));
    // The counter was not touched either.
    EXPECT_EQ(reg->IDForString("ghost", false), kGenerated | 1);
}

TEST_F(zStringIDTest, AddRefusesConflictsAndAcceptsRepeats) {
    const int what = 0x77686174; // 'what'
    const int size = 0x73697A65; // 'size'
    EXPECT_EQ(reg->Add(what, "what", false), 0);
    EXPECT_EQ(reg->Add(what, "what", true), 0);        // the same pair again
    EXPECT_EQ(reg->Add(size, "what", false), -1);      // name taken by another id
    EXPECT_EQ(reg->Add(what, "something", false), -1); // id taken by another name
    EXPECT_EQ(reg->IDForString("what", true), what);
    EXPECT_STREQ(reg->StringForID(what, nullptr), "what");
    EXPECT_EQ(reg->StringForID(size, nullptr), nullptr);
    EXPECT_EQ(reg->IDForString("something", true), 0);

    EXPECT_EQ(reg->Add(0, "zero", false), 0); // id 0 is refused silently
    EXPECT_EQ(reg->IDForString("zero", true), 0);

    EXPECT_EQ(reg->Add(size, nullptr, false), -1);
    EXPECT_EQ(reg->IDForString(nullptr, false), 0);
}

TEST_F(zStringIDTest, GeneratedIdsSkipRegisteredOnes) {
    EXPECT_EQ(zStringID::ID("one"), kGenerated | 1);
    EXPECT_EQ(reg->Add(kGenerated | 2, "taken", false), 0);
    EXPECT_EQ(reg->Add(kGenerated | 3, "taken too", false), 0);
    EXPECT_EQ(zStringID::ID("next"), kGenerated | 4);
    EXPECT_EQ(zStringID::ID("taken"), kGenerated | 2);
}

TEST_F(zStringIDTest, RegistryNamesAreItsOwnCopies) {
    std::string name = "transient";
    const int id = zStringID::ID(name.c_str());
    const char* stored = reg->StringForID(id, nullptr);
    EXPECT_NE(stored, name.c_str());
    name.assign("overwritten");
    EXPECT_STREQ(reg->StringForID(id, nullptr), "transient");
}

TEST_F(zStringIDTest, ManyNamesMapBothWays) {
    std::vector<int> ids;
    for (int i = 0; i < 3000; ++i)
        ids.push_back(zStringID::ID(("name_" + std::to_string(i * 7919 % 3000)).c_str()));
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "name_" + std::to_string(i * 7919 % 3000);
        EXPECT_EQ(reg->IDForString(name.c_str(), true), ids[i]);
        ASSERT_STREQ(reg->StringForID(ids[i], nullptr), name.c_str());
    }
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 3000u);
}

TEST_F(zStringIDTest, ThreadsAgreeOnEveryId) {
    constexpr int kThreads = 8, kNames = 500;
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            // Each thread walks the names in its own order.
            for (int k = 0; k < kNames; ++k) {
                const int i = (k * 37 + t * 61) % kNames; // 37 is prime to kNames: a permutation
                seen[t][i] = zStringID::ID(("shared_" + std::to_string(i)).c_str());
            }
        });
    for (std::thread& th : threads)
        th.join();
    std::set<int> distinct;
    for (int i = 0; i < kNames; ++i) {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][i], seen[0][i]) << i;
        distinct.insert(seen[0][i]);
        EXPECT_STREQ(reg->StringForID(seen[0][i], nullptr), ("shared_" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(distinct.size(), size_t(kNames));
    // No candidate was wasted on a name registered twice.
    EXPECT_EQ(*distinct.rbegin(), kGenerated | kNames);
}

TEST_F(zStringIDTest, ShutdownStartsOver) {
    zStringID::ID("first");
    zStringID::ID("second");
    zStringID::Shutdown();
    EXPECT_EQ(zStringID::Default()->IDForString("second", true), 0);
    EXPECT_EQ(zStringID::ID("second"), kGenerated | 1);
}

TEST(zStrStr, AddKeepsTheFirstValue) {
    zStrStr dict;
    EXPECT_EQ(dict.Add("p_title", "Title"), 0);
    EXPECT_EQ(dict.Add("p_title", "Other"), -1);
    EXPECT_STREQ(dict.Lookup("p_title", nullptr), "Title");
    EXPECT_STREQ(dict.Lookup("P_TITLE", "missing"), "missing");
    EXPECT_EQ(dict.Lookup("absent", nullptr), nullptr);
    EXPECT_EQ(dict.Add(nullptr, "x"), -1);
    EXPECT_EQ(dict.Add("x", nullptr), -1);
    EXPECT_STREQ(dict.Lookup(nullptr, "dflt"), "dflt");
    EXPECT_STREQ(dict.Lookup("x", "dflt"), "dflt");
    dict.DEBUG_Print();
}

TEST(zStrStr, OwnsCopiesOfManyEntries) {
    zStrStr dict;
    std::string key, value;
    for (int i = 0; i < 2000; ++i) {
        key = "key" + std::to_string(i);
        value = "value of " + std::to_string(i);
        ASSERT_EQ(dict.Add(key.c_str(), value.c_str()), 0);
    }
    key.assign("clobbered");
    for (int i = 1999; i >= 0; --i)
        ASSERT_STREQ(dict.Lookup(("key" + std::to_string(i)).c_str(), nullptr),
                     ("value of " + std::to_string(i)).c_str());
}

TEST(zStrStr, ThreadsAddAndLookUp) {
    zStrStr dict;
    constexpr int kThreads = 6, kKeys = 300;
    std::vector<int> added(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kKeys; ++i) {
                const std::string k = "k" + std::to_string(i);
                if (dict.Add(k.c_str(), ("t" + std::to_string(t)).c_str()) == 0) ++added[t];
                EXPECT_NE(dict.Lookup(k.c_str(), nullptr), nullptr);
            }
        });
    for (std::thread& th : threads)
        th.join();
    int total = 0;
    for (int n : added)
        total += n;
    EXPECT_EQ(total, kKeys); // every key added exactly once
}

} // namespace
