#include "CList.h"
#include "CValue.h"
#include "CValueList.h"
#include "KivCollectionTestItem.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;
using Orvelle::Kiv::Test::CTestItem;

namespace {

// Ids of the list's elements in order, read through Get (-1 for a null element).
std::vector<int> Ids(const CList<CTestItem>& list) {
    std::vector<int> ids;
    for (int i = 0; i < list.GetCount(); ++i) {
        RObject<CTestItem> item(list.Get(i));
        ids.push_back(item != nullptr ? item->id : -1);
    }
    return ids;
}

// Ids read through a fresh enumerator, which walks the nodes rather than indexing.
std::vector<int> EnumeratedIds(CList<CTestItem>& list) {
    std::vector<int> ids;
    RObject<CListEnumerator<CTestItem>> walk(list.GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CTestItem> item(walk->GetCurrent());
        ids.push_back(item != nullptr ? item->id : -1);
    }
    return ids;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 5; ++i)
            items.emplace_back(new CTestItem(i, &destroyed));
    }
    int destroyed = 0;
    std::vector<RObject<CTestItem>> items;
};

TEST_F(ListTest, InsertAndRemoveKeepHeadTailAndOrder) {
    RObject<CList<CTestItem>> list(new CList<CTestItem>());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->Insert(1, items[0]));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->Insert(-1, items[0]));
    EXPECT_EQ(0, list->Insert(0, items[1])); // empty list: appends
    EXPECT_EQ(0, list->Insert(1, items[3])); // index = count: appends
    EXPECT_EQ(0, list->Insert(0, items[0])); // new head
    EXPECT_EQ(0, list->Insert(2, items[2])); // in the middle
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->Insert(5, items[4]));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Ids(*list));

    // Removing the tail makes its predecessor the tail: the next Add follows it.
    EXPECT_EQ(0, list->Remove(3));
    EXPECT_EQ(0, list->Add(items[4]));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4}), EnumeratedIds(*list));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->Remove(4));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->Remove(-1));

    EXPECT_EQ(0, list->Remove(0)); // head
    EXPECT_EQ(0, list->Remove(1)); // middle
    EXPECT_EQ((std::vector<int>{1, 4}), EnumeratedIds(*list));
    EXPECT_EQ(0, list->Remove(1));
    EXPECT_EQ(0, list->Remove(0)); // the only node: head and tail empty
    EXPECT_EQ(0, list->GetCount());
    EXPECT_EQ(0, list->Add(items[2]));
    EXPECT_EQ((std::vector<int>{2}), EnumeratedIds(*list));
}

TEST_F(ListTest, ElementsAreCountedByReference) {
    {
        RObject<CList<CTestItem>> list(new CList<CTestItem>());
        list->Add(items[0]);
        list->Add(items[0]);
        list->Add(nullptr);
        list->Add(items[1]);
        EXPECT_EQ(3, items[0]->GetReferenceCount());
        EXPECT_EQ(4, list->GetCount());

        // Get hands out a reference of its own.
        CTestItem* got = list->Get(0);
        EXPECT_EQ(4, items[0]->GetReferenceCount());
        got->Release();
        EXPECT_EQ(nullptr, list->Get(2)); // a stored null
        EXPECT_EQ(nullptr, list->Get(4));
        EXPECT_EQ(nullptr, list->Get(-1));

        // Set releases the old element and references the new one.
        EXPECT_EQ(0, list->Set(1, items[2]));
        EXPECT_EQ(2, items[0]->GetReferenceCount());
        EXPECT_EQ(2, items[2]->GetReferenceCount());
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->Set(4, items[2]));

        EXPECT_EQ(0, list->Remove(3));
        EXPECT_EQ(1, items[1]->GetReferenceCount());

        // A list that holds the last reference ends the element when it lets go.
        CTestItem* loose = new CTestItem(9, &destroyed);
        list->Add(loose);
        loose->Release();
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(1, items[0]->GetReferenceCount());
    EXPECT_EQ(1, items[2]->GetReferenceCount());
}

TEST_F(ListTest, GetIntoPointerAndHandle) {
    RObject<CList<CTestItem>> list(new CList<CTestItem>());
    list->Add(items[3]);
    list->Add(nullptr);

    RObject<CTestItem> handle(items[4].SafeAcquire());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->Get(2, handle));
    EXPECT_EQ(items[4], handle); // untouched on error
    EXPECT_EQ(0, list->Get(0, handle));
    EXPECT_EQ(3, handle->id);
    EXPECT_EQ(1, items[4]->GetReferenceCount()); // the handle let go of its old object
    EXPECT_EQ(0, list->Get(1, handle));
    EXPECT_EQ(nullptr, handle);

    RObject<CTestItem> out;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->Get(-1, &out));
    EXPECT_EQ(0, list->Get(0, &out));
    EXPECT_EQ(3, out->id);
    EXPECT_EQ(3, items[3]->GetReferenceCount());
    EXPECT_EQ(RESULT_ARGUMENT_NULL, list->Get(0, static_cast<CTestItem**>(nullptr)));
}

TEST_F(ListTest, IndexOfUsesTheElementsEquals) {
    RObject<CList<CTestItem>> list(new CList<CTestItem>());
    list->Add(items[1]);
    list->Add(nullptr);
    list->Add(items[2]);
    list->Add(items[2]);
    CTestItem twin(2);
    EXPECT_EQ(2, list->IndexOf(&twin)); // a different object with the same id
    CTestItem stranger(7);
    EXPECT_EQ(-1, list->IndexOf(&stranger));
}

struct SortCase {
    const char* name;
    std::vector<int> keys;
};

class ListSortTest : public ::testing::TestWithParam<SortCase> {};

// Items carry the sort key in id / 10 and their original position in id % 10.
int CompareTens(CTestItem* a, CTestItem* b) {
    return a->id / 10 - b->id / 10;
}

TEST_P(ListSortTest, SortIsStableAndComplete) {
    const SortCase& c = GetParam();
    RObject<CList<CTestItem>> list(new CList<CTestItem>());
    std::vector<int> expected;
    for (size_t i = 0; i < c.keys.size(); ++i) {
        RObject<CTestItem> item(new CTestItem(c.keys[i] * 10 + static_cast<int>(i)));
        list->Add(item);
        expected.push_back(item->id);
    }
    std::stable_sort(expected.begin(), expected.end(), [](int a, int b) { return a / 10 < b / 10; });
    list->Sort(CompareTens);
    EXPECT_EQ(expected, Ids(*list));
    EXPECT_EQ(expected, EnumeratedIds(*list));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListSortTest,
    ::testing::Values(SortCase{"empty", {}}, SortCase{"one", {5}}, SortCase{"two_swapped", {2, 1}},
                      SortCase{"reversed", {5, 4, 3, 2, 1}}, SortCase{"all_equal", {3, 3, 3, 3}},
                      SortCase{"duplicates", {2, 1, 2, 0, 1, 2, 0}}, SortCase{"sorted", {0, 1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListTest, SortWithComparatorOfZeroKeepsOrder) {
    RObject<CList<CTestItem>> list(new CList<CTestItem>());
    for (int i : {4, 1, 3, 0})
        list->Add(items[i]);
    list->Sort([](CTestItem*, CTestItem*) { return 0; });
    EXPECT_EQ((std::vector<int>{4, 1, 3, 0}), Ids(*list));
}

TEST_F(ListTest, EnumeratorSteppingRules) {
    RObject<CList<CTestItem>> list(new CList<CTestItem>());
    list->Add(items[0]);
    RObject<CListEnumerator<CTestItem>> walk(list->GetEnumerator());
    EXPECT_EQ(2, list->GetReferenceCount()); // the enumerator holds the list

    CTestItem* out = nullptr;
    EXPECT_EQ(RESULT_NULL_POINTER, walk->GetCurrent(&out)); // not started
    EXPECT_EQ(nullptr, walk->GetCurrent());
    ASSERT_TRUE(walk->MoveNext());

    // An element appended before the end is reached is visited.
    list->Add(items[1]);
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(0, walk->GetCurrent(&out));
    EXPECT_EQ(1, out->id);
    out->Release();
    EXPECT_FALSE(walk->MoveNext());

    // Past the end it stays there, even when more elements arrive.
    list->Add(items[2]);
    EXPECT_FALSE(walk->MoveNext());
    EXPECT_FALSE(walk->MoveNext());
    RObject<CTestItem> handle;
    EXPECT_EQ(RESULT_NULL_POINTER, walk->GetCurrent(handle));

    walk->Reset();
    std::vector<int> ids;
    while (walk->MoveNext()) {
        ASSERT_EQ(0, walk->GetCurrent(handle));
        ids.push_back(handle->id);
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2}), ids);

    walk = nullptr;
    EXPECT_EQ(1, list->GetReferenceCount());
}

TEST_F(ListTest, BuiltInCursorWalksWithoutAllocation) {
    RObject<CList<CTestItem>> list(new CList<CTestItem>());
    for (int i = 0; i < 3; ++i)
        list->Add(items[i]);
    std::vector<int> ids;
    list->ResetCursor();
    while (list->MoveCursor()) {
        RObject<CTestItem> item(list->GetCursor()->GetCurrent());
        ids.push_back(item->id);
    }
    EXPECT_FALSE(list->MoveCursor());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), ids);
    EXPECT_EQ(1, list->GetReferenceCount()); // the cursor holds no reference to its list

    // Removing the node the cursor stands on leaves it not started, never dangling.
    list->ResetCursor();
    ASSERT_TRUE(list->MoveCursor());
    EXPECT_EQ(0, list->Remove(0));
    ASSERT_TRUE(list->MoveCursor());
    RObject<CTestItem> item(list->GetCursor()->GetCurrent());
    EXPECT_EQ(1, item->id);
}

TEST_F(ListTest, AddRangeToArrayAndClear) {
    RObject<CList<CTestItem>> list(new CList<CTestItem>());
    RObject<CList<CTestItem>> other(new CList<CTestItem>());
    list->Add(items[0]);
    other->Add(items[1]);
    other->Add(items[2]);
    EXPECT_EQ(0, list->AddRange(other));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Ids(*list));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, list->AddRange(nullptr));

    // Appending a list to itself doubles it once and ends.
    EXPECT_EQ(0, list->AddRange(list));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1, 2}), Ids(*list));

    RObject<CArray<CTestItem>> array(list->ToArray());
    EXPECT_EQ(6, array->GetCapacity());
    EXPECT_EQ(6, array->GetCount());
    RObject<CTestItem> fourth(array->Get(4));
    EXPECT_EQ(1, fourth->id);
    EXPECT_EQ(7, items[1]->GetReferenceCount()); // ours, other's, two each in list and array, fourth

    list->Clear();
    EXPECT_EQ(0, list->GetCount());
    EXPECT_EQ(5, items[1]->GetReferenceCount());
    EXPECT_FALSE(list->MoveCursor());
    list->Add(items[3]);
    EXPECT_EQ((std::vector<int>{3}), EnumeratedIds(*list));
}

TEST(ValueTest, HashUsesArithmeticShifts) {
    // Expected values worked out by hand from the byte-wise hash; the last
    // three differ from the same hash with logical shifts.
    EXPECT_EQ(307143837, RObject<CValue<bool>>(new CValue<bool>(true))->GetHashCode());
    EXPECT_EQ(0, RObject<CValue<int>>(new CValue<int>(0))->GetHashCode());
    EXPECT_EQ(488183330, RObject<CValue<int>>(new CValue<int>(0x00200000))->GetHashCode());
    EXPECT_EQ(-1103249690, RObject<CValue<int>>(new CValue<int>(1))->GetHashCode());
    EXPECT_EQ(-1763551556, RObject<CValue<int>>(new CValue<int>(-1))->GetHashCode());
    EXPECT_EQ(44271664,
              RObject<CValue<uint64_t>>(new CValue<uint64_t>(0x123456789abcdef0ull))->GetHashCode());
}

TEST(ValueTest, EqualsComparesValuesAndTypeIdIsSet) {
    RObject<CValue<int>> a(new CValue<int>(42));
    RObject<CValue<int>> b(new CValue<int>(42));
    RObject<CValue<int>> c(new CValue<int>(43));
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(a->Equals(c));
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_TRUE(a->IsType(FourCharCode("vu<>")));
    EXPECT_TRUE(RObject<CList<CTestItem>>(new CList<CTestItem>())->IsType(FourCharCode("li<>")));
}

TEST(ValueListTest, ValuesGoInAndComeOut) {
    RObject<CValueList<int64_t>> list(new CValueList<int64_t>());
    EXPECT_EQ(0, list->AddValue(-7));
    EXPECT_EQ(0, list->AddValue(1ll << 40));
    list->Add(nullptr);

    int64_t value = 0;
    EXPECT_EQ(0, list->GetValue(1, value));
    EXPECT_EQ(1ll << 40, value);
    EXPECT_EQ(RESULT_NULL_POINTER, list->GetValue(2, value));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->GetValue(3, value));
    EXPECT_EQ(1ll << 40, value);

    // The box is held by the list alone.
    RObject<CValue<int64_t>> box(list->Get(0));
    EXPECT_EQ(2, box->GetReferenceCount());

    EXPECT_TRUE(list->ContainsValue(-7));
    EXPECT_FALSE(list->ContainsValue(7));

    EXPECT_EQ(RESULT_NULL_POINTER, list->GetCurrentValue(value)); // cursor not started
    list->ResetCursor();
    std::vector<int64_t> seen;
    std::vector<int> results;
    while (list->MoveCursor()) {
        results.push_back(list->GetCurrentValue(value));
        if (results.back() == 0) seen.push_back(value);
    }
    EXPECT_EQ((std::vector<int64_t>{-7, 1ll << 40}), seen);
    EXPECT_EQ((std::vector<int>{0, 0, RESULT_NULL_POINTER}), results);
}

} // namespace
