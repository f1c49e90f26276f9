// Sorting a filter whose assets hold the sort variable in different types:
// names read from XML become numbers when they look like numbers.
#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bShowKeys.h"
#include "roEventKeys.h"
#include "zRecord.h"
#include "zVariable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AssetFilterSort, MixedTypesOfTheSortVariableGiveOneConsistentOrder) {
    bAssetManager manager(nullptr);
    std::vector<int> ids;
    for (int i = 0; i < 120; ++i) {
        zRecord d;
        d.SetInt32(kBeMediaType, kBeMediaScene);
        // Numbers, texts that sort on either side of the numbers' texts, and no name.
        switch (i % 4) {
        case 0:
            d.SetInt32(kRoName, (i * 37) % 101);
            break;
        case 1:
            d.SetCString(kRoName, ("A" + std::to_string((i * 13) % 17)).c_str());
            break;
        case 2:
            d.SetCString(kRoName, std::to_string((i * 7) % 23).c_str());
            break;
        default:
            break;
        }
        // Added without a name, then named as a document's update would: the
        // update keeps the type the value has.
        zRecord name;
        if (d.ExistsID(kRoName)) name.VariablePutOne(d, kRoName);
        d.RemoveID(kRoName);
        int id = 0;
        ASSERT_EQ(manager.AddAsset(d, &id, nullptr, false), 0);
        manager.UpdateAssetInformation(id, name);
        ids.push_back(id);
    }
    bAssetFilter* filter = new bAssetFilter(&manager);
    ASSERT_EQ(filter->ChangeFilterCriteria(zRecord()), 0);
    ASSERT_EQ(filter->Sort(kRoName), 0);
    ASSERT_EQ(filter->CountAssets(), 120);

    // Every pair of neighbours is in order: by the value within one type,
    // numbers before texts, assets without a name last, ties by asset id.
    std::vector<int> seen;
    for (int i = 0; i < 120; ++i) {
        seen.push_back(filter->AssetAt(i));
        if (i == 0) continue;
        zRecord before, after;
        ASSERT_EQ(manager.GetAssetInformation(filter->AssetAt(i - 1), before), 0);
        ASSERT_EQ(manager.GetAssetInformation(filter->AssetAt(i), after), 0);
        const int typeBefore = before.ExistsID(kRoName) ? before.VariableTypeByID(kRoName) : 1000;
        const int typeAfter = after.ExistsID(kRoName) ? after.VariableTypeByID(kRoName) : 1000;
        ASSERT_LE(typeBefore, typeAfter) << "at " << i;
        if (typeBefore != typeAfter) continue;
        const int order = before.VariableCompare(after, kRoName);
        EXPECT_TRUE(order < 0 || (order == 0 && filter->AssetAt(i - 1) < filter->AssetAt(i))) << "at " << i;
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, ids) << "every asset once";
    filter->Release();
}

} // namespace
