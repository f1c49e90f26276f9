#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zRecord.h"
#include "zSmallBlocks.h"
#include "zVariable.h"

namespace {

struct Held {
    unsigned char* p;
    size_t size;
};

// Every block is writable over its whole size, aligned as operator new's, and
// overlaps no other live block.
TEST(zSmallBlocks, BlocksOfEverySizeAreApartAlignedAndReused) {
    std::vector<Held> live;
    for (int round = 0; round < 3; ++round) {
        for (size_t size = 1; size <= zSmallBlocks::kLargest + 40; size += 7)
            for (int k = 0; k < 50; ++k) {
                auto* p = static_cast<unsigned char*>(zSmallBlocks::Allocate(size));
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
                std::memset(p, int((size + k) & 0xFF), size);
                live.push_back({p, size});
            }
        for (size_t i = 0; i < live.size(); ++i) {
            const Held& h = live[i];
            for (size_t b = 0; b < h.size; ++b)
                ASSERT_EQ(h.p[b], static_cast<unsigned char>((h.size + i % 50) & 0xFF)) << h.size;
        }
        std::set<unsigned char*> distinct;
        for (const Held& h : live)
            distinct.insert(h.p);
        EXPECT_EQ(distinct.size(), live.size());
        // Freed in another order than taken.
        for (size_t i = live.size(); i-- > 0;)
            if (i % 2) zSmallBlocks::Free(live[i].p, live[i].size);
        for (size_t i = 0; i < live.size(); ++i)
            if (i % 2 == 0) zSmallBlocks::Free(live[i].p, live[i].size);
        live.clear();
    }
    zSmallBlocks::Free(nullptr, 32);
    // A block just freed is the next one of its class on the same thread.
    void* a = zSmallBlocks::Allocate(40);
    zSmallBlocks::Free(a, 40);
    void* b = zSmallBlocks::Allocate(48);
    EXPECT_EQ(a, b);
    zSmallBlocks::Free(b, 48);
}

// The two ways to a thread's lists: the calls, and the inline paths the
// objects' own allocation takes.
struct Way {
    const char* name;
    void* (*take)(size_t);
    void (*give)(void*, size_t) noexcept;
};
const Way kWays[] = {
    {"calls", zSmallBlocks::Allocate, zSmallBlocks::Free},
    {"inline", zSmallBlocks::thread_lists::fast_allocate, zSmallBlocks::thread_lists::fast_free},
    {"inline take, call give", zSmallBlocks::thread_lists::fast_allocate, zSmallBlocks::Free},
    {"call take, inline give", zSmallBlocks::Allocate, zSmallBlocks::thread_lists::fast_free},
};

void lists_split_and_refill(const Way& way);

// Frees and takes mixed at random across the points where a thread's list
// gives a batch back or takes one: the thread keeps the count its lists
// promise, and no block is ever handed out twice, whichever way is taken.
TEST(zSmallBlocks, ListsSplitAndRefillAtTheirBatchBounds) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        lists_split_and_refill(way);
    }
}

void lists_split_and_refill(const Way& way) {
    constexpr size_t kSize = 72;
    std::vector<unsigned char*> live;
    size_t cached = zSmallBlocks::ThreadCachedBlocks(kSize);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto take = [&] {
        auto* p = static_cast<unsigned char*>(way.take(kSize));
        std::memset(p, int(live.size() & 0xFF), kSize);
        live.push_back(p);
        cached = cached == 0 ? 127 : cached - 1;
    };
    auto give = [&](size_t i) {
        way.give(live[i], kSize);
        live[i] = live.back();
        live.pop_back();
        cached = cached + 1 == 256 ? 128 : cached + 1;
    };
    for (int i = 0; i < 600; ++i)
        take();
    for (int step = 0; step < 40000; ++step) {
        // Long runs of one kind cross the bounds many times over.
        const bool freeing = (step / 700) % 2 ? next() % 4 != 0 : next() % 4 == 0;
        if (freeing && !live.empty())
            give(next() % live.size());
        else
            take();
        ASSERT_EQ(zSmallBlocks::ThreadCachedBlocks(kSize), cached) << "step " << step;
    }
    for (int i = 0; i < 2000; ++i)
        take();
    const std::set<unsigned char*> distinct(live.begin(), live.end());
    EXPECT_EQ(distinct.size(), live.size());
    for (unsigned char* p : live)
        way.give(p, kSize);
}

// Records built on one thread and deleted on another, round after round: the
// deleting thread's blocks come back to the builder through the depot, so the
// memory held stops growing.
TEST(zSmallBlocks, TreesFreedOnAnotherThreadAreReused) {
    auto build = [] {
        auto* root = new zRecord("root");
        for (int i = 0; i < 3000; ++i) {
            auto* child = new zRecord("item");
            child->SetCString("name", ("a text longer than the inline room " + std::to_string(i)).c_str());
            child->SetInt32("n", i);
            root->AddChild(child);
        }
        return root;
    };
    size_t heldAfterWarmUp = 0;
    for (int round = 0; round < 40; ++round) {
        zRecord* tree = nullptr;
        std::thread builder([&] { tree = build(); });
        builder.join();
        std::thread deleter([&] {
            ASSERT_EQ(tree->ChildCount(), 3000);
            EXPECT_STREQ(tree->Child(2999)->AsCString("name", ""), "a text longer than the inline room 2999");
            delete tree;
        });
        deleter.join();
        if (round == 4) heldAfterWarmUp = zSmallBlocks::HeldBytes();
    }
    // A few slabs of slack for blocks parked in the depot's loose lists.
    EXPECT_LE(zSmallBlocks::HeldBytes(), heldAfterWarmUp + 8 * 64 * 1024);
}

// A tree of the shape a reader builds (records appended as they open, their
// variables adopted as they close, long texts beside them), deleted and built
// again on one thread, takes the very blocks of the first tree: records,
// variables and texts in the order they were taken, so the second tree lies
// in memory as the first did, each object beside the ones built just before
// it. That keeps walking and writing a rebuilt tree as fast as the first.
// (A child's list entry is freed just before its child, so entries may trade
// places with their neighbours, but no entry leaves the first tree's blocks.)
TEST(zSmallBlocks, ATreeDeletedIsBuiltAgainInTheSameBlocksInOrder) {
    auto build = [] {
        auto* root = new zRecord;
        for (int i = 0; i < 12; ++i) {
            auto* item = new zRecord;
            root->AddChild(item);
            std::vector<zVariable*> vars;
            // Two variables: their array is of another size than any object looked at below.
            for (unsigned id = 1; id <= 2; ++id) {
                vars.push_back(new zVariable(id));
                const std::string text = "a text longer than the inline room, " + std::to_string(i);
                vars.back()->SetText(id, text.c_str(), unsigned(text.size()));
            }
            for (int k = 0; k < 3; ++k) {
                auto* value = new zRecord;
                zVariable* v = new zVariable(9);
                v->SetInt32(9, k);
                value->AdoptVariables(&v, 1);
                item->AddChild(value);
            }
            auto* owner = new zRecord;
            item->AddChild(owner);
            zVariable* name = new zVariable(5);
            name->SetText(5, "owner", 5);
            owner->AdoptVariables(&name, 1);
            item->AdoptVariables(vars.data(), int(vars.size()));
        }
        return root;
    };
    // Where the records, variables with their texts, and entries of a tree lie, depth first.
    struct Walk {
        std::vector<const void*> records, variables, entries;
        void record(const zRecord& r) {
            records.push_back(&r);
            for (int i = 0; i < r.VariableCount(); ++i) {
                const zVariable* v = r.registered_var_by_idx(unsigned(i));
                variables.push_back(v);
                if (v->Type() == zVariable::kText) variables.push_back(v->AsCString("", nullptr));
            }
            for (const zList<zRecord*>::Entry* e = r.ChildList().Head(); e; e = e->Next()) {
                entries.push_back(e);
                record(*e->Value());
            }
        }
    };
    Walk first, second;
    // A thread of its own: its lists hold only what this tree gave back, and
    // too few blocks of any size to pass a batch to the depot.
    std::thread worker([&] {
        zRecord* tree = build();
        first.record(*tree);
        delete tree;
        tree = build();
        second.record(*tree);
        delete tree;
    });
    worker.join();
    auto moved = [](const std::vector<const void*>& a, const std::vector<const void*>& b) {
        size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) ++n;
        return n;
    };
    EXPECT_EQ(moved(first.records, second.records), 0u) << "of " << first.records.size() << " records";
    EXPECT_EQ(moved(first.variables, second.variables), 0u) << "of " << first.variables.size();
    const std::set<const void*> entriesBefore(first.entries.begin(), first.entries.end());
    const std::set<const void*> entriesAfter(second.entries.begin(), second.entries.end());
    EXPECT_EQ(entriesBefore, entriesAfter);
}

// A thread that ends gives the blocks of its lists to the depot.
TEST(zSmallBlocks, AnEndingThreadGivesItsBlocksBack) {
    constexpr size_t kSize = 200;
    size_t cached = 0, before = 0;
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 100; ++i)
            blocks.push_back(zSmallBlocks::Allocate(kSize));
        for (void* p : blocks)
            zSmallBlocks::Free(p, kSize);
        cached = zSmallBlocks::ThreadCachedBlocks(kSize);
        before = zSmallBlocks::DepotBlocks(kSize);
    });
    worker.join();
    EXPECT_GE(cached, 100u);
    EXPECT_EQ(zSmallBlocks::DepotBlocks(kSize), before + cached);
}

// Objects a thread frees and takes in its last destructors, which run after
// its lists went to the depot: what they free goes to the depot, what they
// take comes from the heap, never from lists the depot holds now, and a tree
// built and deleted then keeps its bytes.
struct LastWords {
    static constexpr size_t kSize = 48;
    struct Seen {
        bool ran = false;
        size_t listedAtStart = 1, listedAtEnd = 1, depotBefore = 0, depotAfter = 0, distinct = 0;
        std::string text;
    };
    Seen* seen = nullptr;
    ~LastWords() {
        if (!seen) return;
        using namespace zSmallBlocks::thread_lists;
        seen->listedAtStart = zSmallBlocks::ThreadCachedBlocks(kSize);
        seen->depotBefore = zSmallBlocks::DepotBlocks(kSize);
        std::vector<void*> blocks;
        std::set<void*> distinct;
        for (int i = 0; i < 50; ++i) {
            void* p = fast_allocate(kSize);
            std::memset(p, i, kSize);
            blocks.push_back(p);
            distinct.insert(p);
        }
        seen->distinct = distinct.size();
        for (void* p : blocks)
            fast_free(p, kSize);
        seen->listedAtEnd = zSmallBlocks::ThreadCachedBlocks(kSize);
        seen->depotAfter = zSmallBlocks::DepotBlocks(kSize);
        auto* root = new zRecord("root");
        for (int i = 0; i < 300; ++i) {
            auto* child = new zRecord("item");
            child->SetCString("name", ("a text longer than the inline room " + std::to_string(i)).c_str());
            root->AddChild(child);
        }
        seen->text = root->Child(299)->AsCString("name", "");
        delete root;
        seen->ran = true;
    }
};

// Each thread's own, made at its first use there.
thread_local LastWords t_words;

TEST(zSmallBlocks, ALeavingThreadsLastDestructorsKeepOffItsGoneLists) {
    LastWords::Seen seen;
    size_t listedBeforeEnd = 0;
    std::thread worker([&] {
        // Made before the thread's first block, so it goes after the lists do.
        t_words.seen = &seen;
        void* p = zSmallBlocks::thread_lists::fast_allocate(LastWords::kSize);
        zSmallBlocks::thread_lists::fast_free(p, LastWords::kSize);
        listedBeforeEnd = zSmallBlocks::ThreadCachedBlocks(LastWords::kSize);
    });
    // The thread's destructors have run once it is joined.
    worker.join();
    ASSERT_GT(listedBeforeEnd, 0u);
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.listedAtStart, 0u) << "the lists went to the depot first";
    EXPECT_EQ(seen.distinct, 50u);
    EXPECT_EQ(seen.listedAtEnd, 0u);
    EXPECT_EQ(seen.depotAfter, seen.depotBefore + 50);
    EXPECT_EQ(seen.text, "a text longer than the inline room 299");
}

// Texts of every length around the inline room and the small-block limit keep
// their bytes through setting, shrinking, growing and copying.
TEST(zSmallBlocks, VariableTextsOfEveryLengthKeepTheirBytes) {
    const size_t lengths[] = {0, 1, 10, 11, 15, 16, 31, 32, 100, 254, 255, 256, 257, 1000};
    for (size_t first : lengths)
        for (size_t second : lengths) {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
            const std::string a(first, 'a'), b(second, 'b');
            zVariable v;
            v.SetText(1, a.c_str(), unsigned(a.size()));
            EXPECT_EQ(std::string(v.AsCString("", nullptr)), a);
            v.SetText(1, b.c_str(), unsigned(b.size()));
            EXPECT_EQ(std::string(v.AsCString("", nullptr)), b);
            zVariable copy(v);
            EXPECT_EQ(std::string(copy.AsCString("", nullptr)), b);
            copy.SetInt32(2, int(first));
            EXPECT_EQ(copy.AsInt32(0), int(first));
        }
}

} // namespace
