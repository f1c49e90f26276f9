// The red-black tree and the map over it, driven by random changes against
// std::map with the tree's shape checked from outside after every step.
#include "zMap.h"
#include "zRedBlack.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Walks a subtree and checks every red-black rule; answers the black height
// (-1 after a failure, which `fault` then names).
template <class Node> int CheckSubtree(const Node* n, const Node* parent, int& nodes, std::string& fault) {
    if (!n) return 1;
    ++nodes;
    if (n->Parent() != parent) fault = "a parent link is wrong";
    if (n->IsRed() && ((n->Left() && n->Left()->IsRed()) || (n->Right() && n->Right()->IsRed())))
        fault = "a red node has a red child";
    const int left = CheckSubtree(n->Left(), n, nodes, fault);
    const int right = CheckSubtree(n->Right(), n, nodes, fault);
    if (left != right) fault = "two paths hold different numbers of black nodes";
    if (!fault.empty()) return -1;
    return left + (n->IsRed() ? 0 : 1);
}

template <class Tree> std::string CheckTree(const Tree& tree) {
    std::string fault;
    int nodes = 0;
    if (tree.Root() && tree.Root()->IsRed()) return "the root is red";
    CheckSubtree(tree.Root(), static_cast<decltype(tree.Root())>(nullptr), nodes, fault);
    if (fault.empty() && nodes != tree.Count()) fault = "the count is not the number of nodes";
    return fault;
}

int Height(const zRedBlack<int>::Node* n) {
    if (!n) return 0;
    return 1 + std::max(Height(n->Left()), Height(n->Right()));
}

TEST(zRedBlack, StaysBalancedAndOrderedThroughRandomChanges) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        zMap<int, int> map;
        std::map<int, int> model;
        // Where each entry was first seen: entries never move while they are held.
        std::map<int, zMapEntry<int, int>*> addresses;
        const int range = seed == 4 ? 20 : 600; // a small range empties and refills the tree often
        for (int step = 0; step < 4000; ++step) {
            const int key = static_cast<int>(rng() % range) - range / 2;
            const unsigned pick = rng() % 10;
            if (pick < (step < 2000 ? 6u : 3u)) {
                auto* entry = map.Set(key, step);
                model[key] = step;
                if (!addresses.count(key)) addresses[key] = entry;
                ASSERT_EQ(entry, addresses[key]);
            } else if (pick < 8) {
                ASSERT_EQ(map.Remove(key), model.erase(key) == 1);
                addresses.erase(key);
            } else {
                auto* found = map.Find(key);
                auto it = model.find(key);
                ASSERT_EQ(found != nullptr, it != model.end());
                if (found) {
                    EXPECT_EQ(found->value, it->second);
                    EXPECT_EQ(found, addresses[key]);
                }
            }
            ASSERT_EQ(CheckTree(map.RedBlack()), "") << "after step " << step;
            ASSERT_EQ(map.Count(), static_cast<int>(model.size()));
        }
        std::vector<std::pair<int, int>> walked, expected(model.begin(), model.end());
        for (const auto& entry : map)
            walked.emplace_back(entry.key, entry.value);
        EXPECT_EQ(walked, expected);
        // Backwards from the last node too.
        std::vector<int> backwards;
        for (auto* n = map.RedBlack().Last(); n; n = n->Prev())
            backwards.push_back(n->Value().key);
        ASSERT_EQ(backwards.size(), model.size());
        EXPECT_TRUE(std::equal(backwards.begin(), backwards.end(), model.rbegin(),
                               [](int k, const std::pair<const int, int>& m) { return k == m.first; }));
        map.MakeEmpty();
        EXPECT_EQ(map.Count(), 0);
        EXPECT_EQ(map.begin(), map.end());
        EXPECT_EQ(map.Find(0), nullptr);
    }
}

// Keys that come in order are the case an unbalanced tree turns into a list.
TEST(zRedBlack, OrderedInsertsKeepTheHeightLogarithmic) {
    for (bool descending : {false, true}) {
        zRedBlack<int> set;
        for (int i = 0; i < 4095; ++i)
            set.Insert(descending ? -i : i);
        EXPECT_EQ(CheckTree(set), "");
        EXPECT_EQ(set.Count(), 4095);
        // A red-black tree of n nodes is at most 2 log2(n + 1) high: 24 here.
        EXPECT_LE(Height(set.Root()), 24);
        for (int i = 0; i < 4095; i += 2)
            ASSERT_TRUE(set.Remove(descending ? -i : i));
        EXPECT_EQ(CheckTree(set), "");
        EXPECT_EQ(set.Count(), 2047);
        EXPECT_LE(Height(set.Root()), 22);
        EXPECT_FALSE(set.Remove(0));
    }
}

// Keys compared without regard to case: one entry per key, and the last key
// text written is the one held.
struct NoCase {
    static int compare(const zString& a, const zString& b) {
        const char* x = a.Str();
        const char* y = b.Str();
        for (;; ++x, ++y) {
            const int d =
                std::tolower(static_cast<unsigned char>(*x)) - std::tolower(static_cast<unsigned char>(*y));
            if (d != 0 || !*x) return d;
        }
    }
};

TEST(zMap, SettingAnEqualKeyReplacesItsTextAndValue) {
    zMap<zString, zString, NoCase> map;
    map.Set(zString("Volume"), zString("1"));
    auto* entry = map.Set(zString("VOLUME"), zString("2"));
    EXPECT_EQ(map.Count(), 1);
    EXPECT_STREQ(entry->key.Str(), "VOLUME");
    EXPECT_STREQ(map.Find(zString("volume"))->value.Str(), "2");
}

TEST(zMap, IndexingInsertsAnEmptyValueAndStringKeysGoByBytes) {
    zMap<zString, zString, zStringCmp> map;
    EXPECT_EQ(map.Find(zString("a")), nullptr);
    EXPECT_STREQ(map[zString("a")].Str(), "");
    EXPECT_EQ(map.Count(), 1) << "indexing a missing key enters it";
    map[zString("B")] = "upper";
    map[zString("a")] = "lower";
    map[zString("\xC3\xA9")] = "accent";
    std::vector<std::string> keys;
    for (const auto& entry : map)
        keys.push_back(entry.key.Str());
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "\xC3\xA9"}));
    EXPECT_STREQ(map[zString("a")].Str(), "lower");

    zMap<const void*, int*> pointers;
    int value = 3;
    EXPECT_EQ(pointers[&value], nullptr) << "a new pointer value is null";
    pointers[&value] = &value;
    EXPECT_EQ(*pointers.Find(&value)->value, 3);
}

} // namespace
