// The show model's module: the names its keys are written under in XML, its
// error range, the master layers in the order every walk visits them, and the
// active-show list its stop frees.
#include "bAssetManager.h"
#include "bBeam.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "bTheaterShowList.h"
#include "roTheater.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string WriteAttributes(const zRecord& record) {
    zBuffer buffer;
    EXPECT_EQ(zXML::RecordToBuffer(buffer, record, 1), 0);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

TEST(BeamModuleKeys, RegisteredNamesFollowTheTable) {
    bBeam::RegisterKeyNames();
    const struct {
        unsigned id;
        const char* name;
    } pairs[] = {
        {z4CC("bcly"), "created_for_layer"},
        {z4CC("url."), "url"},
        {z4CC("medt"), "media-type"},
        {z4CC("#inp"), "input_count"},
        {z4CC("time"), "timestamp"},
        {z4CC("bVSz"), "virtual_set_zoom"},
        {z4CC("bPr+"), "new_preset"},
        {z4CC("sqPh"), "square_pixel_height"},
        {z4CC("bPNm"), "prettyname"},
        {z4CC("vpAR"), "pref_output_aspect_ratio"},
        {z4CC("vpPE"), "pref_prompter_colors_while_editing"},
        {z4CC("vpCb"), "pref_editor_use_background_checkerboard"},
        {z4CC("vp-Y"), "pref_yuv_texture"},
    };
    for (const auto& p : pairs) {
        EXPECT_STREQ(zStringID::Default()->StringForID(static_cast<int>(p.id), "?"), p.name);
        EXPECT_EQ(zStringID::Default()->IDForString(p.name, true), static_cast<int>(p.id)) << p.name;
    }
}

TEST(BeamModuleKeys, XMLNamesKnownKeysAndSpellsOutOthers) {
    bBeam::RegisterKeyNames();
    zRecord asset("asset");
    asset.SetInt32(kBeCreatedForLayer, 3);
    asset.SetInt32(z4CC("qXzy"), 4);
    const std::string text = WriteAttributes(asset);
    EXPECT_NE(text.find(" created_for_layer=\"3\""), std::string::npos) << text;
    EXPECT_NE(text.find(" qXzy=\"4\""), std::string::npos) << text;
    EXPECT_EQ(text.find("bcly"), std::string::npos) << text;

    // The named key reads back under its id.
    zRecord back;
    ASSERT_EQ(zXML::ParseBuffer(1, &back, text.c_str(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(back.AsInt32(kBeCreatedForLayer, -1), 3);
}

TEST(BeamModuleErrors, RangeBoundsAreInclusive) {
    const struct {
        int code;
        bool inRange;
    } cases[] = {{-11000, true}, {-8999, true}, {-10000, true}, {-11001, false}, {-8998, false}, {0, false}};
    for (const auto& c : cases) {
        const char* name = bBeam::ErrorRangeName(c.code);
        if (c.inRange)
            EXPECT_STREQ(name, "beam errors") << c.code;
        else
            EXPECT_EQ(name, nullptr) << c.code;
    }
}

TEST(BeamModuleMasterLayers, VisitsTheSixShotLayersInOrder) {
    std::vector<int> visited;
    beForEachMasterLayer([&](be_master_layer layer) { visited.push_back(layer); });
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(kBeShotMasterLayerCount, 6);

    const struct {
        int layer;
        int zorder;
    } zorders[] = {{1, 100}, {2, 1}, {3, -100}, {4, -101}, {5, 110}, {6, 111}, {7, -101}, {0, 0}, {8, 0}};
    for (const auto& z : zorders)
        EXPECT_EQ(beMasterLayerZOrder(z.layer), z.zorder) << z.layer;
}

TEST(BeamModuleShowList, HoldsActiveShowsUntilTheModuleStops) {
    bTheaterShowList::Free();
    EXPECT_EQ(bTheaterShowList::Get(false), nullptr);
    roTheater theater(1000000);
    bAssetManager assets(nullptr);
    bTheaterShow live(assets, nullptr, theater), preview(assets, nullptr, theater);
    // Shows list themselves as they are made: start from an empty list.
    ASSERT_NE(bTheaterShowList::Get(false), nullptr);
    EXPECT_TRUE(bTheaterShowList::Get(false)->Contains(&live));
    EXPECT_TRUE(bTheaterShowList::Get(false)->Contains(&preview));
    bTheaterShowList::Free();

    bTheaterShowList* list = bTheaterShowList::Get(true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(bTheaterShowList::Get(true), list);
    EXPECT_TRUE(list->Add(&live));
    EXPECT_FALSE(list->Add(&live));
    EXPECT_FALSE(list->Add(nullptr));
    EXPECT_TRUE(list->Add(&preview));
    std::vector<bTheaterShow*> order;
    list->ForEach(
        [](bTheaterShow* show, void* out) { static_cast<std::vector<bTheaterShow*>*>(out)->push_back(show); },
        &order);
    EXPECT_EQ(order, (std::vector<bTheaterShow*>{&live, &preview}));
    EXPECT_TRUE(list->Remove(&live));
    EXPECT_FALSE(list->Remove(&live));
    EXPECT_FALSE(list->Contains(&live));
    EXPECT_EQ(list->Count(), 1);

    bBeam::boot_Shutdown();
    EXPECT_EQ(bTheaterShowList::Get(false), nullptr);
    bBeam::boot_Shutdown(); // a second stop finds nothing to free
    EXPECT_EQ(bTheaterShowList::Get(false), nullptr);
}

} // namespace
