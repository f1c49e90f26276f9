// Building criteria records and turning a grid's search field and filter
// popup into the criteria it shows.
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bFilterCriteriaAccessor.h"
#include "bFilterStateAccessor.h"
#include "bShowKeys.h"
#include "eMenuRecord.h"
#include "patois_test_support.h"
#include "roEventKeys.h"
#include "zRecord.h"
#include "zString.h"
#include "zVariable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned kChecked = z4CC("chk.");

zRecord Asset(const char* name, int mediaType) {
    zRecord a;
    if (name) a.SetCString(kRoName, name);
    if (mediaType >= 0) a.SetInt32(kBeMediaType, mediaType);
    return a;
}

zRecord MediaType(be_media_type type) {
    zRecord c;
    bFilterCriteriaAccessor(&c).SetMediaTypeConstraint(type);
    return c;
}

// A popup entry: name, checked, description key or none, criteria or none.
zRecord* Entry(const char* name, bool checked, const char* description, const zRecord* criteria) {
    auto* e = new zRecord;
    e->SetCString(kRoName, name);
    e->SetBool(kChecked, checked);
    if (description) e->SetCString("description", description);
    if (criteria) {
        auto* copy = new zRecord;
        copy->Copy(*criteria, true, false);
        e->AddChild(copy);
    }
    return e;
}

// The names of the assets the criteria lets through, in the order given.
std::string Passing(const zRecord& criteria, const std::vector<zRecord>& assets) {
    std::string out;
    for (const zRecord& a : assets) {
        if (!bAssetManager::MatchesCriteria(a, criteria)) continue;
        if (!out.empty()) out += ",";
        out += a.AsCString(kRoName, "?");
    }
    return out;
}

TEST(FilterCriteriaAccessor, SettersStoreTypedConstraintsTheMatcherUnderstands) {
    zRecord c;
    bFilterCriteriaAccessor access(&c);
    EXPECT_EQ(access.SetNameConstraint("cam"), 0);
    EXPECT_EQ(access.SetCreatedForLayer(kBeMasterLayerOverlay), 0);
    EXPECT_EQ(access.SetCreatedForPlaylist("Morning"), 0);
    EXPECT_EQ(access.SetShotInPlaylist(true), 0);
    EXPECT_EQ(access.SetMediaTypeConstraint(kBeMediaShot), 0);

    EXPECT_EQ(c.VariableTypeByID(kRoName), zVariable::kText);
    EXPECT_EQ(c.VariableTypeByID(kBeCreatedForLayer), zVariable::kInt32);
    EXPECT_EQ(c.AsInt32(kBeCreatedForLayer, 0), kBeMasterLayerOverlay);
    EXPECT_EQ(c.VariableTypeByID(kBeCreatedForPlaylist), zVariable::kText);
    EXPECT_EQ(c.VariableTypeByID(kBeShotInPlaylist), zVariable::kUInt32);
    EXPECT_EQ(c.AsUInt32(kBeShotInPlaylist, 9), 1u);
    EXPECT_EQ(c.VariableTypeByID(kBeMediaType), zVariable::kInt32);
    EXPECT_EQ(c.AsInt32(kBeMediaType, 0), kBeMediaShot);

    auto shot = [](const char* name, int layer, const char* playlist, unsigned inPlaylist) {
        zRecord a = Asset(name, kBeMediaShot);
        a.SetInt32(kBeCreatedForLayer, layer);
        if (playlist) a.SetCString(kBeCreatedForPlaylist, playlist);
        a.SetUInt32(kBeShotInPlaylist, inPlaylist);
        return a;
    };
    const std::vector<zRecord> assets = {
        shot("Cam A", kBeMasterLayerOverlay, "Morning show", 1),
        shot("Cam B", kBeMasterLayerNormal, "Morning show", 1),
        shot("Cam C", kBeMasterLayerOverlay, "Evening", 1),
        shot("Cam D", kBeMasterLayerOverlay, "Morning show", 0),
        shot("Screen", kBeMasterLayerOverlay, "Morning show", 1),
    };
    EXPECT_EQ(Passing(c, assets), "Cam A");

    zRecord notInPlaylist;
    bFilterCriteriaAccessor(&notInPlaylist).SetShotInPlaylist(false);
    EXPECT_EQ(notInPlaylist.AsUInt32(kBeShotInPlaylist, 9), 0u);
    EXPECT_EQ(Passing(notInPlaylist, assets), "Cam D");
}

TEST(FilterCriteriaAccessor, OperationsAndSubCriteria) {
    zRecord c;
    bFilterCriteriaAccessor access(&c);
    EXPECT_EQ(access.SetOperation(bFilterCriteriaAccessor::kOr), 0);
    EXPECT_EQ(c.VariableTypeByID(kBeFilterOperator), zVariable::kInt32);
    EXPECT_EQ(c.AsInt32(kBeFilterOperator, -1), 1);
    EXPECT_EQ(access.SetOperation(z4CC("not.")), -1);
    EXPECT_EQ(access.SetOperation(0), -1);
    EXPECT_EQ(c.AsInt32(kBeFilterOperator, -1), 1) << "an unknown operation changes nothing";

    zRecord live = MediaType(kBeMediaLiveVideo);
    zRecord nested;
    nested.AddChild(new zRecord(MediaType(kBeMediaLiveMultiple)));
    EXPECT_EQ(access.AddCriteria(live), 0);
    EXPECT_EQ(access.AddCriteria(nested), 0);
    // The copies are the record's own, sub-criteria and all.
    live.SetInt32(kBeMediaType, kBeMediaFile);
    nested.RemoveAndDeleteAllChildren();
    ASSERT_EQ(c.ChildCount(), 2);
    EXPECT_EQ(c.Child(0)->AsInt32(kBeMediaType, 0), kBeMediaLiveVideo);
    ASSERT_EQ(c.Child(1)->ChildCount(), 1);

    const std::vector<zRecord> assets = {Asset("video", kBeMediaLiveVideo), Asset("audio", kBeMediaLiveAudio),
                                         Asset("multi", kBeMediaLiveMultiple)};
    EXPECT_EQ(Passing(c, assets), "video,multi");
    EXPECT_EQ(access.SetOperation(bFilterCriteriaAccessor::kAnd), 0);
    EXPECT_EQ(c.AsInt32(kBeFilterOperator, -1), 0);
    EXPECT_EQ(Passing(c, assets), "");

    bFilterCriteriaAccessor none(nullptr);
    EXPECT_EQ(none.SetNameConstraint("x"), -1);
    EXPECT_EQ(none.SetMediaTypeConstraint(kBeMediaFile), -1);
    EXPECT_EQ(none.AddCriteria(live), -1);
    EXPECT_EQ(none.SetOperation(bFilterCriteriaAccessor::kOr), -1);
}

TEST(FilterStateAccessor, WithoutAStateRecordEverythingAnswersItsDefault) {
    bFilterStateAccessor none(nullptr);
    EXPECT_EQ(none.BaseCriteria(), nullptr);
    none.SetBaseCriteria(MediaType(kBeMediaFile));
    none.SetPopupData(zRecord());
    none.SearchString_SetCurrent("cam");
    EXPECT_STREQ(none.SearchString_Current("dflt"), "dflt");
    none.PopupData_SetItemSelected(0, bFilterStateAccessor::kSet);
    zRecord menu;
    none.PopupData_BuildMenu(menu);
    EXPECT_EQ(menu.ChildCount(), 0);
    zRecord criteria;
    zString caption("kept");
    EXPECT_EQ(none.BuildCompositeCriteria(criteria, caption), -1);
}

TEST(FilterStateAccessor, BaseAndPopupChildrenAreReplacedNotPiledUp) {
    zRecord state;
    bFilterStateAccessor access(&state);
    EXPECT_EQ(access.BaseCriteria(), nullptr);
    EXPECT_STREQ(access.SearchString_Current(), "");
    access.SearchString_SetCurrent("cam");
    EXPECT_STREQ(access.SearchString_Current(), "cam");

    zRecord popup;
    popup.AddChild(Entry("one", false, nullptr, nullptr));
    access.SetPopupData(popup);
    zRecord first = MediaType(kBeMediaFile);
    access.SetBaseCriteria(first);
    first.SetInt32(kBeMediaType, kBeMediaScene); // the state holds a copy
    ASSERT_NE(access.BaseCriteria(), nullptr);
    EXPECT_EQ(access.BaseCriteria()->AsInt32(kBeMediaType, 0), kBeMediaFile);

    access.SetBaseCriteria(MediaType(kBeMediaShot));
    popup.AddChild(Entry("two", true, nullptr, nullptr));
    access.SetPopupData(popup);
    ASSERT_EQ(state.ChildCount(), 2) << "one base child and one popup child";
    EXPECT_EQ(state.Child(0)->As4CCCC(z4CC("cont"), 0), z4CC("pdat")) << "replaced where it stood";
    EXPECT_EQ(state.Child(1)->As4CCCC(z4CC("cont"), 0), z4CC("base"));
    EXPECT_EQ(access.BaseCriteria()->AsInt32(kBeMediaType, 0), kBeMediaShot);
    ASSERT_NE(access.PopupData(), nullptr);
    EXPECT_EQ(access.PopupData()->ChildCount(), 2);
}

TEST(FilterStateAccessor, PopupSelectionAndMenu) {
    zRecord state;
    bFilterStateAccessor access(&state);
    zRecord popup;
    popup.AddChild(Entry("filter_all", true, nullptr, nullptr));
    popup.AddChild(Entry("filter_live", false, nullptr, nullptr));
    popup.AddChild(Entry("filter_files", true, nullptr, nullptr));
    access.SetPopupData(popup);

    auto checks = [&] {
        std::string out;
        for (const zRecord* e : access.PopupData()->ChildList())
            out += e->AsBool(kChecked, false) ? '1' : '0';
        return out;
    };
    const struct {
        int index;
        unsigned action;
        const char* after;
    } steps[] = {
        {1, bFilterStateAccessor::kToggle, "111"},
        {1, bFilterStateAccessor::kToggle, "101"}, // twice: as it was
        {0, bFilterStateAccessor::kClear, "001"},
        {0, bFilterStateAccessor::kClear, "001"},
        {2, bFilterStateAccessor::kSet, "001"},
        {1, bFilterStateAccessor::kSet, "011"},
        {1, z4CC("huh?"), "011"},
        {3, bFilterStateAccessor::kSet, "011"},
        {-1, bFilterStateAccessor::kClear, "011"},
    };
    for (const auto& s : steps) {
        access.PopupData_SetItemSelected(s.index, s.action);
        EXPECT_EQ(checks(), s.after) << "index " << s.index;
    }

    zRecord menu;
    access.PopupData_BuildMenu(menu);
    eMenuRecord items(menu);
    ASSERT_EQ(items.ItemCount(), 3);
    EXPECT_STREQ(items.Item_Title(0), "filter_all");
    EXPECT_STREQ(items.Item_Title(2), "filter_files");
    EXPECT_FALSE(items.Item_Checked(0));
    EXPECT_TRUE(items.Item_Checked(1));
    EXPECT_TRUE(items.Item_Checked(2));
}

class CompositeCriteria : public testing::Test {
protected:
    CompositeCriteria()
        : texts({{"filter_showing_", "Showing: "},
                 {"filter_show_all", "all"},
                 {"desc_live", "live video"},
                 {"desc_audio", "live audio"},
                 {"desc_blank", ""}}),
          live(MediaType(kBeMediaLiveVideo)), audio(MediaType(kBeMediaLiveAudio)),
          files(MediaType(kBeMediaFile)), notScene(MediaType(kBeMediaScene)) {
        // The grid shows nothing but sources: no scenes.
        notScene.SetCString(kBeFilterOperator, "not");
    }

    // Entries: show all, live, audio, files (criteria, no description), blank
    // (description without a text, no criteria).
    void Popup(bool all, bool liveOn, bool audioOn, bool filesOn, bool blankOn) {
        zRecord popup;
        popup.AddChild(Entry("filter_all", all, "desc_all", nullptr));
        popup.AddChild(Entry("Live", liveOn, "desc_live", &live));
        popup.AddChild(Entry("Audio", audioOn, "desc_audio", &audio));
        popup.AddChild(Entry("Files", filesOn, nullptr, &files));
        popup.AddChild(Entry("Blank", blankOn, "desc_blank", nullptr));
        bFilterStateAccessor(&state).SetPopupData(popup);
    }

    patois_test::PatoisTexts texts;
    zRecord state;
    zRecord live, audio, files, notScene;
    const std::vector<zRecord> assets = {
        Asset("Camera 1", kBeMediaLiveVideo), Asset("FaceCam", kBeMediaLiveVideo),
        Asset("Mic", kBeMediaLiveAudio),      Asset("Cam clip", kBeMediaFile),
        Asset("Cam layout", kBeMediaScene),   Asset("Screen", kBeMediaLiveVideo),
    };
};

TEST_F(CompositeCriteria, SearchBaseAndCheckedEntriesMakeOneCriteriaAndACaption) {
    bFilterStateAccessor access(&state);
    access.SetBaseCriteria(notScene);
    const struct {
        const char* search;
        bool all, liveOn, audioOn, filesOn, blankOn;
        const char* caption;
        const char* passing;
    } cases[] = {
        {"", false, false, false, false, false, "Showing: all", "Camera 1,FaceCam,Mic,Cam clip,Screen"},
        {"cam", false, false, false, false, false, "Showing: all", "Camera 1,FaceCam,Cam clip"},
        {"", false, true, false, false, false, "Showing: live video", "Camera 1,FaceCam,Screen"},
        {"", false, true, true, false, false, "Showing: live video, live audio",
         "Camera 1,FaceCam,Mic,Screen"},
        {"CAM", false, true, true, false, false, "Showing: live video, live audio", "Camera 1,FaceCam"},
        // Show-all wins over every other checked entry.
        {"", true, true, true, true, false, "Showing: all", "Camera 1,FaceCam,Mic,Cam clip,Screen"},
        {"cam", true, false, false, false, false, "Showing: all", "Camera 1,FaceCam,Cam clip"},
        // Criteria without a description restrict, but the caption says nothing of them.
        {"", false, false, false, true, false, "Showing: all", "Cam clip"},
        // A description whose text is empty still describes the group.
        {"", false, false, false, false, true, "Showing: ", "Camera 1,FaceCam,Mic,Cam clip,Screen"},
        {"", false, false, true, false, true, "Showing: live audio", "Mic"},
    };
    for (const auto& c : cases) {
        access.SearchString_SetCurrent(c.search);
        Popup(c.all, c.liveOn, c.audioOn, c.filesOn, c.blankOn);
        zRecord criteria;
        criteria.SetInt32(kBeMediaType, kBeMediaBorder); // whatever was there goes
        criteria.AddChild(new zRecord(files));
        zString caption("old ");
        ASSERT_EQ(access.BuildCompositeCriteria(criteria, caption), 0);
        SCOPED_TRACE(std::string("search '") + c.search + "' caption " + c.caption);
        EXPECT_STREQ(caption.Str(), c.caption);
        EXPECT_EQ(Passing(criteria, assets), c.passing);
    }
}

TEST_F(CompositeCriteria, WithoutBaseOrPopupEverythingButTheSearchPasses) {
    bFilterStateAccessor access(&state);
    zRecord criteria;
    zString caption;
    ASSERT_EQ(access.BuildCompositeCriteria(criteria, caption), 0);
    EXPECT_STREQ(caption.Str(), "Showing: all");
    EXPECT_EQ(Passing(criteria, assets), "Camera 1,FaceCam,Mic,Cam clip,Cam layout,Screen");
    access.SearchString_SetCurrent("c\xC3\xA1m"); // diacritics ignored
    ASSERT_EQ(access.BuildCompositeCriteria(criteria, caption), 0);
    EXPECT_EQ(Passing(criteria, assets), "Camera 1,FaceCam,Cam clip,Cam layout");
}

} // namespace
