// Filters over an asset manager's public assets: what a criteria record
// matches, how the lists follow added, changed and removed assets, sorting,
// and the filters linked to assets.
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bShowKeys.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace assets_test;

namespace {

zRecord* Criteria(unsigned key, int value) {
    auto* c = new zRecord;
    c->SetInt32(key, value);
    return c;
}

zRecord Asset(const char* name, int mediaType) {
    zRecord a;
    if (name) a.SetCString(kRoName, name);
    if (mediaType >= 0) a.SetInt32(kBeMediaType, mediaType);
    return a;
}

TEST(AssetFilterCriteria, MatchingFollowsTheOperatorAndTheConstraintTypes) {
    zRecord notLive;
    notLive.SetInt32(kBeMediaType, kBeMediaLiveVideo);
    notLive.SetCString(kBeFilterOperator, "not");
    zRecord liveOr;
    liveOr.SetUInt32(kBeFilterOperator, 1);
    liveOr.AddChild(Criteria(kBeMediaType, kBeMediaLiveVideo));
    liveOr.AddChild(Criteria(kBeMediaType, kBeMediaLiveMultiple));
    zRecord emptyOr;
    emptyOr.SetCString(kBeFilterOperator, "Or");
    zRecord byName;
    byName.SetCString(kRoName, "cam");
    zRecord nameAndLive;
    nameAndLive.SetCString(kRoName, "cam");
    nameAndLive.AddChild(Criteria(kBeMediaType, kBeMediaLiveVideo));
    zRecord notByName; // "not" leaves texts as they are
    notByName.SetCString(kRoName, "cam");
    notByName.SetInt32(kBeFilterOperator, 2);
    zRecord everything;
    everything.SetInt32(zTable::kRecIndexID, 4);

    const struct {
        const char* what;
        const zRecord* criteria;
        const char* name;
        int mediaType;
        bool matches;
    } cases[] = {
        {"not live: file", &notLive, "a", kBeMediaFile, true},
        {"not live: live", &notLive, "a", kBeMediaLiveVideo, false},
        {"not live: no type", &notLive, "a", -1, true},
        {"or: 2", &liveOr, "a", kBeMediaLiveVideo, true},
        {"or: 4", &liveOr, "a", kBeMediaLiveMultiple, true},
        {"or: 3", &liveOr, "a", kBeMediaLiveAudio, false},
        {"or, no subs", &emptyOr, "a", kBeMediaLiveAudio, true},
        {"name: Camera 1", &byName, "Camera 1", kBeMediaFile, true},
        {"name: FaceCam", &byName, "FaceCam", kBeMediaFile, true},
        {"name: diacritics", &byName, "C\xC3\xA1mara", kBeMediaFile, true},
        {"name: Screen", &byName, "Screen", kBeMediaFile, false},
        {"name: none", &byName, nullptr, kBeMediaFile, false},
        {"name and live", &nameAndLive, "Cam", kBeMediaLiveVideo, true},
        {"name and not live", &nameAndLive, "Cam", kBeMediaFile, false},
        {"not by name: Cam", &notByName, "Cam", kBeMediaFile, true},
        {"not by name: Screen", &notByName, "Screen", kBeMediaFile, false},
        {"no constraint", &everything, nullptr, -1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bAssetManager::MatchesCriteria(Asset(c.name, c.mediaType), *c.criteria), c.matches)
            << c.what;

    // Empty texts on both sides hold; an empty constraint is in any text.
    zRecord emptyName;
    emptyName.SetCString(kRoName, "");
    EXPECT_TRUE(bAssetManager::MatchesCriteria(Asset(nullptr, 1), emptyName));
    EXPECT_TRUE(bAssetManager::MatchesCriteria(Asset("x", 1), emptyName));
}

struct FilterRig {
    FactoryRig rig;
    bAssetManager manager{&rig.factory};

    FilterRig() {
        rig.mold->Set("cam", {{Video()}});
        rig.mold->Set("mic", {{Audio()}});
        rig.mold->Set("clip", {{Video()}});
    }
    int add(const char* type, const char* url, const char* name) {
        int id = 0;
        EXPECT_EQ(manager.AddAsset(Describe(type, url, name), &id, nullptr, false), 0);
        return id;
    }
    std::vector<int> list(bAssetFilter& filter) {
        std::vector<int> out;
        for (int i = 0, n = filter.CountAssets(); i < n; ++i)
            out.push_back(filter.AssetAt(i));
        return out;
    }
};

TEST(AssetFilter, ListsFollowAssetsAsTheyComeChangeAndGo) {
    FilterRig r;
    const int camera = r.add("capture", "cam", "Camera 1");
    const int clip = r.add("file", "clip", "Clip");
    bAssetFilter* filter = new bAssetFilter(&r.manager);
    ASSERT_GT(filter->FilterID(), 0);
    // Before criteria are given a filter lists every public asset.
    EXPECT_EQ(r.list(*filter), (std::vector<int>{camera, clip}));

    zRecord live;
    live.SetUInt32(kBeFilterOperator, 1);
    live.AddChild(Criteria(kBeMediaType, kBeMediaLiveVideo));
    live.AddChild(Criteria(kBeMediaType, kBeMediaLiveAudio));
    ASSERT_EQ(filter->ChangeFilterCriteria(live), 0);
    EXPECT_EQ(r.list(*filter), std::vector<int>{camera});
    zRecord back;
    ASSERT_EQ(filter->GetFilterCriteria(back), 0);
    EXPECT_EQ(back.ChildCount(), 2);
    EXPECT_TRUE(r.manager.GetRecord(filter->FilterID())->ExistsID(kBeFilterChanged));

    const int mic = r.add("capture", "mic", "Mic");
    r.add("file", "clip", "Clip 2");
    int privateID = 0;
    ASSERT_EQ(r.manager.AddPrivateAsset(Describe("capture", "cam", "Private"), &privateID), 0);
    EXPECT_EQ(r.list(*filter), (std::vector<int>{camera, mic}));
    EXPECT_EQ(filter->IndexForAsset(mic), 1);
    EXPECT_EQ(filter->IndexForAsset(clip), -1);
    EXPECT_EQ(filter->AssetAt(2), 0);

    // A change that makes an asset match or not moves it in or out.
    zRecord becomesFile;
    becomesFile.SetInt32(kBeMediaType, kBeMediaFile);
    ASSERT_EQ(r.manager.UpdateAssetInformation(camera, becomesFile), 0);
    EXPECT_EQ(r.list(*filter), std::vector<int>{mic});
    zRecord becomesLive;
    becomesLive.SetInt32(kBeMediaType, kBeMediaLiveVideo);
    ASSERT_EQ(r.manager.UpdateAssetInformation(clip, becomesLive), 0);
    ASSERT_EQ(r.manager.UpdateAssetInformation(clip, becomesLive), 0);
    EXPECT_EQ(r.list(*filter), (std::vector<int>{mic, clip}));
    ASSERT_EQ(r.manager.RemoveAsset(mic), 0);
    EXPECT_EQ(r.list(*filter), std::vector<int>{clip});

    // The filter's record is no asset.
    zRecord info;
    EXPECT_EQ(r.manager.GetAssetInformation(filter->FilterID(), info), -1);
    EXPECT_EQ(r.manager.RemoveAsset(filter->FilterID()), -1);

    const int id = filter->FilterID();
    EXPECT_EQ(filter->Release(), 0);
    EXPECT_EQ(r.manager.ChangeFilterCriteria(id, live), -1);
    EXPECT_EQ(r.manager.GetFilterCriteria(id, back), -1);
    EXPECT_EQ(r.manager.GetRecord(id), nullptr);
    EXPECT_EQ(r.manager.ChangeFilterCriteria(0, live), -1);
    EXPECT_EQ(r.manager.RemoveFilter(id), 0);
    // An unknown filter lists every public asset.
    EXPECT_EQ(r.manager.CountAssets(id), r.manager.CountAssets(0));
    EXPECT_EQ(r.manager.Validate(), 0);
}

TEST(AssetFilter, SortingByAVariableKeepsTiesInAssetOrder) {
    FilterRig r;
    const int b2 = r.add("file", "clip", "Bravo");
    const int a = r.add("file", "clip", "Alpha");
    const int b1 = r.add("file", "clip", "Bravo");
    zRecord blank;
    blank.SetInt32(kBeMediaType, kBeMediaBlank);
    int unnamed = 0;
    ASSERT_EQ(r.manager.AddAsset(blank, &unnamed, nullptr, false), 0);
    bAssetFilter* filter = new bAssetFilter(&r.manager);
    // Unsorted until criteria are set.
    EXPECT_EQ(filter->Sort(kRoName), 0);
    EXPECT_EQ(r.list(*filter), (std::vector<int>{b2, a, b1, unnamed}));
    ASSERT_EQ(filter->ChangeFilterCriteria(zRecord()), 0);
    ASSERT_EQ(filter->Sort(kRoName), 0);
    EXPECT_EQ(r.list(*filter), (std::vector<int>{a, b2, b1, unnamed}));
    filter->Release();

    // Many ties: each run of one name stays in asset order.
    FilterRig many;
    const char* names[] = {"Delta", "Alpha", "Charlie"};
    for (int i = 0; i < 60; ++i)
        many.add("file", "clip", names[(i * 7) % 3]);
    bAssetFilter* all = new bAssetFilter(&many.manager);
    ASSERT_EQ(all->ChangeFilterCriteria(zRecord()), 0);
    ASSERT_EQ(all->Sort(kRoName), 0);
    const std::vector<int> sorted = many.list(*all);
    ASSERT_EQ(sorted.size(), 60u);
    for (size_t i = 1; i < sorted.size(); ++i) {
        zRecord before, after;
        ASSERT_EQ(many.manager.GetAssetInformation(sorted[i - 1], before), 0);
        ASSERT_EQ(many.manager.GetAssetInformation(sorted[i], after), 0);
        const int order = before.VariableCompare(after, kRoName);
        EXPECT_TRUE(order < 0 || (order == 0 && sorted[i - 1] < sorted[i])) << i;
    }
    all->Release();
}

TEST(AssetFilter, LinkedFiltersBelongToTheManager) {
    FactoryRig rig;
    rig.mold->Set("cam", {{Video()}});
    auto manager = std::make_unique<bAssetManager>(&rig.factory);
    int cam = 0;
    ASSERT_EQ(manager->AddAsset(Describe("capture", "cam"), &cam, nullptr, false), 0);
    bAssetFilter* first = new bAssetFilter(manager.get());
    bAssetFilter* second = new bAssetFilter(manager.get());
    const int firstID = first->FilterID();
    const int secondID = second->FilterID();
    ASSERT_EQ(manager->LinkFilterWithAsset(cam, first), 0);
    EXPECT_EQ(manager->LinkFilterWithAsset(cam, second), -1);
    EXPECT_EQ(manager->GetLinkedFilterForAsset(cam), first);
    EXPECT_EQ(manager->GetLinkedFilterForAsset(cam + 1000), nullptr);
    EXPECT_EQ(manager->UnlinkFilterFromAssetAndRemove(cam + 1000), -1);
    ASSERT_EQ(manager->UnlinkFilterFromAssetAndRemove(cam), 0);
    EXPECT_EQ(manager->GetLinkedFilterForAsset(cam), nullptr);
    EXPECT_EQ(manager->GetRecord(firstID), nullptr);
    ASSERT_EQ(manager->LinkFilterWithAsset(cam, second), 0);
    EXPECT_NE(manager->GetRecord(secondID), nullptr);
    // The manager releases what is still linked when it goes.
    manager.reset();
}

} // namespace
