#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "zList.h"
#include "zListQuickSort.h"

namespace {

// Values front to back, after checking that the back links mirror the front links.
template <class T> std::vector<T> Values(const zList<T>& list) {
    std::vector<T> forward;
    const zListEntry<T>* last = nullptr;
    for (const zListEntry<T>* e = list.Head(); e; e = e->fNext) {
        EXPECT_EQ(e->fPrev, last);
        forward.push_back(e->fValue);
        last = e;
    }
    EXPECT_EQ(list.Tail(), last);
    return forward;
}

zList<int> Make(std::initializer_list<int> values, int def = 0) {
    zList<int> list(def);
    for (int v : values)
        list.Append(v);
    return list;
}

TEST(zList, LookupsThatFindNothingAnswerTheDefault) {
    zList<int> empty(-7);
    EXPECT_EQ(empty.RemoveFirst(), -7);
    EXPECT_EQ(empty.RemoveLast(), -7);
    EXPECT_EQ(empty.Index(0), -7);
    EXPECT_EQ(empty.First(), -7);

    zList<int> list = Make({1, 2, 3}, -7);
    EXPECT_EQ(list.RemoveIndex(3), -7);
    EXPECT_EQ(list.Remove(42), -7);
    EXPECT_EQ(list.Index(9), -7);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));

    zList<int*> pointers;
    EXPECT_EQ(pointers.RemoveFirst(), nullptr);
}

TEST(zList, RemovalsUnlinkTheRightEntryAndKeepLinksSound) {
    struct Case {
        const char* name;
        int (*remove)(zList<int>&);
        int result;
        std::vector<int> left;
    } cases[] = {
        {"first", [](zList<int>& l) { return l.RemoveFirst(); }, 1, {2, 3, 2}},
        {"last", [](zList<int>& l) { return l.RemoveLast(); }, 2, {1, 2, 3}},
        {"middle index", [](zList<int>& l) { return l.RemoveIndex(2); }, 3, {1, 2, 2}},
        {"first of equal values", [](zList<int>& l) { return l.Remove(2); }, 2, {1, 3, 2}},
        {"tail entry", [](zList<int>& l) { return l.RemoveEntry(l.Tail()); }, 2, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zList<int> list = Make({1, 2, 3, 2});
        EXPECT_EQ(c.remove(list), c.result);
        EXPECT_EQ(Values(list), c.left);
    }

    zList<int> single = Make({5});
    EXPECT_EQ(single.RemoveLast(), 5);
    EXPECT_TRUE(single.IsEmpty());
    EXPECT_EQ(single.Tail(), nullptr);
    single.Append(6);
    EXPECT_EQ(Values(single), (std::vector<int>{6}));
}

TEST(zList, AddAtIndexInsertsBeforeThePositionOrAppends) {
    zList<int> list;
    list.AddAtIndex(0, 10);
    EXPECT_EQ(Values(list), (std::vector<int>{10}));
    list.AddAtIndex(0, 5);
    list.AddAtIndex(5, 30);
    EXPECT_EQ(Values(list), (std::vector<int>{5, 10, 30}));
    list.AddAtIndex(2, 20);
    list.AddAtIndex(3, 25);
    list.Prepend(1);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 5, 10, 20, 25, 30}));
    EXPECT_EQ(list.Count(), 6u);
    EXPECT_EQ(list.IndexOf(20), 3);
    EXPECT_EQ(list.IndexOf(99), -1);
}

TEST(zList, UnlinkedEntryBelongsToTheCallerAndCanBeRelinked) {
    zList<int> list = Make({1, 2, 3});
    zListEntry<int>* head = list.Head();
    list.UnlinkEntry(head);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 3}));
    EXPECT_EQ(head->fNext, nullptr);
    list.AppendEntry(head);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 3, 1}));
}

TEST(zList, SwapExchangesValuesOrRefuses) {
    struct Case {
        std::initializer_list<int> values;
        unsigned a, b;
        int result;
        std::vector<int> after;
    } cases[] = {
        {{1, 2, 3}, 0, 2, 0, {3, 2, 1}},
        {{1, 2, 3}, 1, 1, 0, {1, 2, 3}},
        {{1, 2, 3}, 0, 3, -1, {1, 2, 3}},
        {{1, 2, 3}, 7, 0, -1, {1, 2, 3}},
        {{}, 0, 0, -1, {}},
    };
    for (const Case& c : cases) {
        zList<int> list = Make(c.values);
        EXPECT_EQ(list.Swap(c.a, c.b), c.result) << c.a << "," << c.b;
        EXPECT_EQ(Values(list), c.after);
    }
}

TEST(zList, CopyAppendsValuesAndCopyOfItselfDoublesOnce) {
    zList<int> list = Make({1, 2});
    zList<int> other = Make({7});
    other.Copy(list);
    EXPECT_EQ(Values(other), (std::vector<int>{7, 1, 2}));
    list.Copy(list);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 1, 2}));

    zList<int> copied(other);
    other.RemoveFirst();
    EXPECT_EQ(Values(copied), (std::vector<int>{7, 1, 2}));
    int sum = 0;
    for (int v : copied)
        sum += v;
    EXPECT_EQ(sum, 10);
}

struct Counted {
    explicit Counted(int* deaths) : fDeaths(deaths) {}
    ~Counted() { ++*fDeaths; }
    int Release() {
        ++fReleases;
        return 0;
    }
    int* fDeaths;
    int fReleases = 0;
};

TEST(zList, RemoveAllKeepsValuesDeleteAndReleaseDisposeThem) {
    int deaths = 0;
    Counted a(&deaths), b(&deaths);
    {
        zList<Counted*> list;
        list.Append(&a);
        list.Append(&b);
        list.Append(nullptr);
        list.RemoveAndReleaseAll();
        EXPECT_TRUE(list.IsEmpty());
        list.Append(&a);
        list.RemoveAll();
        EXPECT_TRUE(list.IsEmpty());
    }
    EXPECT_EQ(a.fReleases, 1);
    EXPECT_EQ(b.fReleases, 1);
    EXPECT_EQ(deaths, 0);

    zList<Counted*> owned;
    for (int i = 0; i < 3; ++i)
        owned.Append(new Counted(&deaths));
    owned.RemoveAndDeleteAll();
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(owned.Head(), nullptr);
    EXPECT_EQ(owned.Tail(), nullptr);
}

TEST(zListIterator, RemovingEveryEntryWhileWalkingVisitsEachOnce) {
    zList<int> list = Make({1, 2, 3, 4});
    zListIterator<int> it(list);
    std::vector<int> seen;
    while (it.Next()) {
        seen.push_back(it());
        EXPECT_EQ(it.RmCurrent(), seen.back());
        EXPECT_EQ(it.RmCurrent(), 0) << "nothing current right after a removal";
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(it.Next(), nullptr);
}

TEST(zListIterator, SelectiveRemovalKeepsTheRestInOrder) {
    zList<int> list = Make({1, 2, 3, 4, 5, 6}, -1);
    zListIterator<int> it(list);
    std::vector<int> seen;
    while (it.Next()) {
        seen.push_back(it());
        if (it() % 2 == 0) it.RmCurrent();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(it(), -1);

    zListIterator<int> back(list);
    ASSERT_NE(back.Prev(), nullptr);
    EXPECT_EQ(back(), 5);
    ASSERT_NE(back.Prev(), nullptr);
    EXPECT_EQ(back(), 3);
    back.RmCurrent();
    ASSERT_NE(back.Prev(), nullptr);
    EXPECT_EQ(back(), 1);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 5}));
}

class IntSorter : public zListQuickSort<int> {
public:
    using zListQuickSort<int>::zListQuickSort;
    int compare(int a, int b) override {
        ++fCalls;
        return a < b ? -1 : a > b ? 1 : 0;
    }
    long fCalls = 0;
};

TEST(zListQuickSort, SortsValuesInPlaceAndKeepsTheEntries) {
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 10, 257}) {
        zList<int> list;
        std::vector<int> expected;
        for (int i = 0; i < n; ++i) {
            int v = static_cast<int>(rng() % 50); // plenty of ties
            list.Append(v);
            expected.push_back(v);
        }
        std::vector<zListEntry<int>*> entries;
        for (auto* e = list.Head(); e; e = e->fNext)
            entries.push_back(e);

        IntSorter sorter(list);
        sorter.Sort();
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Values(list), expected) << n;
        EXPECT_EQ(sorter.Count(), n);
        std::vector<zListEntry<int>*> after;
        for (auto* e = list.Head(); e; e = e->fNext)
            after.push_back(e);
        EXPECT_EQ(after, entries);
    }
}

TEST(zListQuickSort, OrderedAndReversedInputs) {
    for (bool reversed : {false, true}) {
        zList<int> list;
        for (int i = 0; i < 500; ++i)
            list.Append(reversed ? 500 - i : i);
        IntSorter sorter(&list);
        sorter.Sort();
        std::vector<int> v = Values(list);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        EXPECT_EQ(v.size(), 500u);
    }
}

TEST(zListQuickSort, SortsARangeOfPositionsOnly) {
    zList<int> list = Make({5, 4, 3, 2, 1});
    IntSorter sorter(list);
    sorter.quick_sort(1, 3);
    EXPECT_EQ(Values(list), (std::vector<int>{5, 2, 3, 4, 1}));
    sorter.quick_sort(-4, 99);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A comparator that contradicts itself must not hang the sort or lose values.
class ContrarySorter : public zListQuickSort<int> {
public:
    using zListQuickSort<int>::zListQuickSort;
    int compare(int, int) override { return static_cast<int>(fRng() % 3) - 1; }
    std::mt19937 fRng{3};
};

TEST(zListQuickSort, InconsistentCompareEndsAndKeepsEveryValue) {
    zList<int> list;
    for (int i = 0; i < 300; ++i)
        list.Append(i);
    ContrarySorter sorter(list);
    sorter.Sort();
    std::vector<int> v = Values(list);
    std::sort(v.begin(), v.end());
    ASSERT_EQ(v.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(v[static_cast<size_t>(i)], i);
}

} // namespace
