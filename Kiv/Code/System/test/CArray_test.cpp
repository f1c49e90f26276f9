#include "CArray.h"
#include "CArrayList.h"
#include "CStack.h"
#include "KivCollectionTestItem.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;
using Orvelle::Kiv::Test::CTestItem;

namespace {

TEST(ArrayTest, FixedCapacityRefusesTheThirdAdd) {
    int destroyed = 0;
    RObject<CTestItem> a(new CTestItem(1, &destroyed));
    RObject<CTestItem> b(new CTestItem(2, &destroyed));
    {
        RObject<CArray<CTestItem>> array(new CArray<CTestItem>(2));
        EXPECT_EQ(0, array->Add(a));
        EXPECT_EQ(0, array->Add(nullptr));
        EXPECT_EQ(RESULT_ERROR, array->Add(b));
        EXPECT_EQ(2, array->GetCount());
        EXPECT_EQ(1, b->GetReferenceCount()); // the refused element is not kept

        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, array->Set(2, b));
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, array->Set(-1, b));
        EXPECT_EQ(0, array->Set(1, b));
        EXPECT_EQ(2, b->GetReferenceCount());
        EXPECT_EQ(0, array->Set(0, b));
        EXPECT_EQ(1, a->GetReferenceCount());

        RObject<CTestItem> got(array->Get(1));
        EXPECT_EQ(b, got);
        EXPECT_EQ(nullptr, array->Get(2));
        EXPECT_EQ(nullptr, array->Get(-1));
    }
    EXPECT_EQ(1, b->GetReferenceCount());
    EXPECT_EQ(0, destroyed);
}

TEST(ArrayTest, NegativeCapacityCountsAsZero) {
    RObject<CArray<CTestItem>> array(new CArray<CTestItem>(-3));
    EXPECT_EQ(0, array->GetCapacity());
    EXPECT_EQ(RESULT_ERROR, array->Add(nullptr));
    EXPECT_EQ(nullptr, array->Get(0));
}

TEST(ArrayListTest, GrowsByDoublingUpToTheLimit) {
    std::vector<RObject<CTestItem>> items;
    for (int i = 0; i < 9; ++i)
        items.emplace_back(new CTestItem(i));

    RObject<CArrayList<CTestItem>> list(new CArrayList<CTestItem>(4));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(0, list->Add(items[i]));
    EXPECT_EQ(4, list->GetCapacity());
    ASSERT_EQ(0, list->Add(items[4]));
    EXPECT_EQ(8, list->GetCapacity());
    for (int i = 0; i < 5; ++i) {
        RObject<CTestItem> item(list->Get(i));
        EXPECT_EQ(i, item->id) << "element " << i << " after growth";
    }

    RObject<CTestItem> out;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, list->Get(5, &out));
    EXPECT_EQ(0, list->Get(2, &out));
    EXPECT_EQ(2, out->id);
    EXPECT_EQ(3, items[2]->GetReferenceCount());

    list->Clear();
    EXPECT_EQ(0, list->GetCount());
    EXPECT_EQ(8, list->GetCapacity());
    EXPECT_EQ(2, items[2]->GetReferenceCount());
    EXPECT_EQ(1, items[4]->GetReferenceCount());
}

TEST(ArrayListTest, CapacityIsClampedAndZeroCanGrow) {
    struct Case {
        int asked;
        int capacity;
        int afterOneAdd;
    };
    for (const Case& c : {Case{-5, 0, 1}, Case{0, 0, 1}, Case{1, 1, 1}, Case{3, 3, 3}}) {
        RObject<CArrayList<CTestItem>> list(new CArrayList<CTestItem>(c.asked));
        EXPECT_EQ(c.capacity, list->GetCapacity()) << c.asked;
        EXPECT_EQ(0, list->Add(nullptr)) << c.asked;
        EXPECT_EQ(c.afterOneAdd, list->GetCapacity()) << c.asked;
    }

    RObject<CArrayList<CTestItem>> huge(new CArrayList<CTestItem>(0x7fffffff));
    EXPECT_EQ(8388608, huge->GetCapacity());
    EXPECT_EQ(RESULT_ARRAY_FULL, huge->Grow());
    EXPECT_EQ(8388608, huge->GetCapacity());

    // Just below the limit the last growth stops at the limit.
    RObject<CArrayList<CTestItem>> almost(new CArrayList<CTestItem>(8388607));
    EXPECT_EQ(0, almost->Grow());
    EXPECT_EQ(8388608, almost->GetCapacity());
}

TEST(StackTest, HoldsThirtyThenDoubles) {
    int destroyed = 0;
    RObject<CStack<CTestItem>> stack(new CStack<CTestItem>());
    EXPECT_EQ(30, stack->GetCapacity());
    EXPECT_EQ(nullptr, stack->Pop());
    for (int i = 0; i < 30; ++i) {
        CTestItem* item = new CTestItem(i, &destroyed);
        ASSERT_EQ(0, stack->Push(item));
        item->Release();
    }
    EXPECT_EQ(30, stack->GetCapacity());
    EXPECT_EQ(30, stack->GetCount());
    CTestItem* last = new CTestItem(30, &destroyed);
    ASSERT_EQ(0, stack->Push(last));
    EXPECT_EQ(60, stack->GetCapacity());
    EXPECT_EQ(2, last->GetReferenceCount());

    // Pop passes the stack's reference on: last in, first out.
    CTestItem* popped = stack->Pop();
    EXPECT_EQ(last, popped);
    EXPECT_EQ(2, popped->GetReferenceCount());
    popped->Release();
    last->Release();
    EXPECT_EQ(1, destroyed);

    RObject<CTestItem> next(stack->Pop());
    EXPECT_EQ(29, next->id);
    EXPECT_EQ(1, next->GetReferenceCount());

    stack->Clear();
    EXPECT_EQ(30, destroyed);
    EXPECT_EQ(0, stack->GetCount());
    EXPECT_EQ(nullptr, stack->Pop());
    next = nullptr;
    EXPECT_EQ(31, destroyed);
}

TEST(StackTest, DestructorReleasesWhatIsLeft) {
    int destroyed = 0;
    {
        RObject<CStack<CTestItem>> stack(new CStack<CTestItem>());
        for (int i = 0; i < 3; ++i) {
            RObject<CTestItem> item(new CTestItem(i, &destroyed));
            stack->Push(item);
        }
        stack->Push(nullptr);
        EXPECT_EQ(4, stack->GetCount());
        EXPECT_EQ(nullptr, stack->Pop());
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_EQ(3, destroyed);
}

} // namespace
