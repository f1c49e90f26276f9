#include "CHashTable.h"
#include "CValue.h"
#include "KivCollectionTestItem.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;
using Orvelle::Kiv::Test::CTestItem;

namespace {

// A key whose hash code the test chooses, to place keys in buckets on purpose.
class CHashKey : public CObject {
public:
    explicit CHashKey(int hash, int* destroyed = nullptr) : CObject(0), hash(hash), destroyed(destroyed) {}
    ~CHashKey() override {
        if (destroyed != nullptr) ++*destroyed;
    }
    int GetHashCode() const override { return hash; }
    int hash;
    int* destroyed;
};

using IntTable = CHashTable<CValue<int>, CTestItem>;

int ValueId(IntTable& table, int key) {
    RObject<CValue<int>> box(new CValue<int>(key));
    RObject<CTestItem> item(table.Get(box));
    return item != nullptr ? item->id : -1;
}

TEST(HashTableTest, RehashesWhenCountExceedsCapacityAndKeepsEveryPair) {
    RObject<IntTable> table(new IntTable(7));
    std::vector<RObject<CTestItem>> items;
    for (int key = 0; key < 7; ++key) {
        items.emplace_back(new CTestItem(key * 100));
        ASSERT_EQ(0, table->Set(RObject<CValue<int>>(new CValue<int>(key)), items.back()));
    }
    EXPECT_EQ(7u, table->GetCapacity());
    items.emplace_back(new CTestItem(700));
    ASSERT_EQ(0, table->Set(RObject<CValue<int>>(new CValue<int>(7)), items.back()));
    EXPECT_EQ(15u, table->GetCapacity());
    EXPECT_EQ(8u, table->GetCount());

    // 7 -> 15 -> 31 -> 63 -> 127 as keys keep arriving.
    for (int key = 8; key < 100; ++key) {
        items.emplace_back(new CTestItem(key * 100));
        ASSERT_EQ(0, table->Set(RObject<CValue<int>>(new CValue<int>(key)), items.back()));
    }
    EXPECT_EQ(127u, table->GetCapacity());
    EXPECT_EQ(100u, table->GetCount());
    for (int key = 0; key < 100; ++key)
        EXPECT_EQ(key * 100, ValueId(*table, key)) << key;
    EXPECT_EQ(-1, ValueId(*table, 100));
    for (const auto& item : items)
        EXPECT_EQ(2, item->GetReferenceCount()); // ours and the table's
}

TEST(HashTableTest, EqualHashReplacesKeyAndValue) {
    int keysDestroyed = 0;
    int itemsDestroyed = 0;
    RObject<CHashTable<CHashKey, CTestItem>> table(new CHashTable<CHashKey, CTestItem>(7));
    RObject<CHashKey> first(new CHashKey(42, &keysDestroyed));
    RObject<CHashKey> second(new CHashKey(42, &keysDestroyed));
    table->Set(first, RObject<CTestItem>(new CTestItem(1, &itemsDestroyed)));
    table->Set(second, RObject<CTestItem>(new CTestItem(2, &itemsDestroyed)));
    EXPECT_EQ(1u, table->GetCount());
    EXPECT_EQ(1, itemsDestroyed);             // the first value went
    EXPECT_EQ(1, first->GetReferenceCount()); // the first key went too
    EXPECT_EQ(2, second->GetReferenceCount());

    RObject<CTestItem> got(table->Get(first)); // any key with that hash finds it
    EXPECT_EQ(2, got->id);

    // Setting the same key again must not end it on the way.
    RObject<CTestItem> third(new CTestItem(3, &itemsDestroyed));
    table->Set(second, third);
    EXPECT_EQ(2, second->GetReferenceCount());
    EXPECT_EQ(0, keysDestroyed);
}

TEST(HashTableTest, ChainsInOneBucketAndNegativeHashes) {
    RObject<CHashTable<CHashKey, CTestItem>> table(new CHashTable<CHashKey, CTestItem>(7));
    // 3, 10 and -1 (0xFFFFFFFF, which is 3 modulo 7 as unsigned) share bucket 3.
    const int hashes[] = {3, 10, -1, -4};
    for (int hash : hashes)
        table->Set(RObject<CHashKey>(new CHashKey(hash)), RObject<CTestItem>(new CTestItem(hash)));
    EXPECT_EQ(4u, table->GetCount());
    for (int hash : hashes) {
        RObject<CTestItem> item(table->Get(RObject<CHashKey>(new CHashKey(hash))));
        ASSERT_NE(nullptr, item) << hash;
        EXPECT_EQ(hash, item->id);
    }

    table->Remove(RObject<CHashKey>(new CHashKey(10)));
    table->Remove(RObject<CHashKey>(new CHashKey(17))); // same bucket, absent
    EXPECT_EQ(3u, table->GetCount());
    EXPECT_EQ(nullptr, table->Get(RObject<CHashKey>(new CHashKey(10))));
    RObject<CTestItem> after(table->Get(RObject<CHashKey>(new CHashKey(-1))));
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(-1, after->id);
}

TEST(HashTableTest, NullKeysAndRemovalRelease) {
    int destroyed = 0;
    RObject<IntTable> table(new IntTable(7));
    RObject<CTestItem> item(new CTestItem(1, &destroyed));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, table->Set(nullptr, item));
    EXPECT_EQ(nullptr, table->Get(nullptr));
    table->Remove(nullptr);
    EXPECT_EQ(0u, table->GetCount());
    EXPECT_EQ(1, item->GetReferenceCount());

    RObject<CValue<int>> key(new CValue<int>(5));
    table->Set(key, item);
    table->Set(RObject<CValue<int>>(new CValue<int>(6)), nullptr); // a null value is kept
    EXPECT_EQ(2u, table->GetCount());
    EXPECT_EQ(nullptr, table->Get(RObject<CValue<int>>(new CValue<int>(6))));

    table->Remove(RObject<CValue<int>>(new CValue<int>(5)));
    EXPECT_EQ(1u, table->GetCount());
    EXPECT_EQ(1, item->GetReferenceCount());
    EXPECT_EQ(1, key->GetReferenceCount());

    table->Set(key, item);
    table->Clear();
    EXPECT_EQ(0u, table->GetCount());
    EXPECT_EQ(7u, table->GetCapacity());
    EXPECT_EQ(1, item->GetReferenceCount());
    EXPECT_EQ(-1, ValueId(*table, 5));
    table->Set(key, item); // usable after Clear
    EXPECT_EQ(1, ValueId(*table, 5));
}

TEST(HashTableTest, CapacityUsesTwentyBitsAndStopsGrowingAtTheirLimit) {
    struct Case {
        uint32_t asked;
        uint32_t capacity;
    };
    for (const Case& c :
         {Case{7, 7}, Case{0x100007, 7}, Case{0, 1}, Case{0x100000, 1}, Case{0xFFFFFFFF, 0xFFFFF}}) {
        RObject<IntTable> table(new IntTable(c.asked));
        EXPECT_EQ(c.capacity, table->GetCapacity()) << c.asked;
    }

    // A table of one bucket still works and grows to 3.
    RObject<IntTable> tiny(new IntTable(0));
    tiny->Set(RObject<CValue<int>>(new CValue<int>(1)), RObject<CTestItem>(new CTestItem(1)));
    tiny->Set(RObject<CValue<int>>(new CValue<int>(2)), RObject<CTestItem>(new CTestItem(2)));
    EXPECT_EQ(3u, tiny->GetCapacity());
    EXPECT_EQ(1, ValueId(*tiny, 1));
    EXPECT_EQ(2, ValueId(*tiny, 2));

    RObject<IntTable> large(new IntTable(0x80000));
    large->Set(RObject<CValue<int>>(new CValue<int>(9)), RObject<CTestItem>(new CTestItem(9)));
    large->Rehash();
    EXPECT_EQ(0xFFFFFu, large->GetCapacity());
    large->Rehash();
    EXPECT_EQ(0xFFFFFu, large->GetCapacity());
    EXPECT_EQ(9, ValueId(*large, 9));
}

} // namespace
