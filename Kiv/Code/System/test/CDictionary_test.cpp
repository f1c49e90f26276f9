#include "CDictionary.h"
#include "CValue.h"
#include "KivCollectionTestItem.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;
using Orvelle::Kiv::Test::CTestItem;

namespace {

using Dictionary = CDictionary<CValue<int>, CTestItem>;

RObject<CValue<int>> Key(int value) {
    return RObject<CValue<int>>(new CValue<int>(value));
}

int ItemId(Dictionary& dictionary, int key) {
    RObject<CTestItem> item(dictionary.GetItem(Key(key)));
    return item != nullptr ? item->id : -1;
}

TEST(DictionaryTest, DuplicateKeysAndFirstMatchRules) {
    RObject<Dictionary> dictionary(new Dictionary());
    RObject<CTestItem> a(new CTestItem(1));
    RObject<CTestItem> b(new CTestItem(2));
    RObject<CTestItem> c(new CTestItem(3));
    EXPECT_EQ(0, dictionary->AddItem(Key(7), a));
    EXPECT_EQ(0, dictionary->AddItem(Key(7), b)); // accepted twice
    EXPECT_EQ(2, dictionary->GetCount());
    EXPECT_EQ(1, ItemId(*dictionary, 7)); // keys compare by value, the first wins

    EXPECT_EQ(0, dictionary->SetItem(Key(7), c)); // replaces the first value only
    EXPECT_EQ(3, ItemId(*dictionary, 7));
    EXPECT_EQ(1, a->GetReferenceCount());
    EXPECT_EQ(2, dictionary->GetCount());

    EXPECT_EQ(0, dictionary->SetItem(Key(8), a)); // a new key is appended
    EXPECT_EQ(3, dictionary->GetCount());

    dictionary->RemoveItem(Key(7)); // the first pair; the second now answers
    EXPECT_EQ(2, ItemId(*dictionary, 7));
    EXPECT_EQ(1, c->GetReferenceCount());
    dictionary->RemoveItem(Key(99));
    EXPECT_EQ(2, dictionary->GetCount());
    EXPECT_EQ(-1, ItemId(*dictionary, 99));

    // Pairs in order, keys and values together.
    RObject<CValue<int>> key;
    RObject<CTestItem> value;
    ASSERT_EQ(0, dictionary->GetKeyAndValue(1, &key, &value));
    EXPECT_EQ(8, key->value);
    EXPECT_EQ(1, value->id);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, dictionary->GetKeyAndValue(2, &key, &value));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, dictionary->GetKeyAndValue(-1, &key, &value));
}

TEST(DictionaryTest, NullKeysAreRefusedAndValuesReleased) {
    int destroyed = 0;
    {
        RObject<Dictionary> dictionary(new Dictionary());
        RObject<CTestItem> item(new CTestItem(1, &destroyed));
        EXPECT_EQ(RESULT_ARGUMENT_NULL, dictionary->AddItem(nullptr, item));
        EXPECT_EQ(RESULT_ARGUMENT_NULL, dictionary->SetItem(nullptr, item));
        EXPECT_EQ(nullptr, dictionary->GetItem(nullptr));
        dictionary->RemoveItem(nullptr);
        EXPECT_EQ(0, dictionary->GetCount());
        EXPECT_EQ(1, item->GetReferenceCount());

        dictionary->AddItem(Key(1), item);
        dictionary->AddItem(Key(2), nullptr);
        EXPECT_EQ(-1, ItemId(*dictionary, 2));
    }
    EXPECT_EQ(1, destroyed);
}

} // namespace
