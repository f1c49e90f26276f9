// The position and crop tabs on a real shot: placement codes, flips,
// transparency with its undo step, visibility, crop fields and sliders
// against the media size, and borders that need mattes to be allowed.
#include "gxse_test_support.h"

#include "gxsePositionGlass.h"
#include "zFloatPoint.h"
#include "zRect.h"

#include <cmath>
#include <map>
#include <string>

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

TEST(gxsePositionSteps, PlacementFlipAndCropRules) {
    const struct {
        const char* command;
        int code;
    } placements[] = {{"cmd_pos_TL", 272}, {"cmd_pos_CC", 340}, {"cmd_pos_BR", 68}, {"cmd_pos_TR", 320},
                      {"cmd_pos_BL", 20},  {"cmd_pos_xL", 276}, {"cmd_pos_T", -1},   {"cmd_flip_x", -1}};
    for (const auto& p : placements)
        EXPECT_EQ(gxsePositionGlass::PlacementCode(p.command), p.code) << p.command;
    const float pi = 3.1415927f;
    EXPECT_FLOAT_EQ(gxsePositionGlass::FlippedRotation(0.0f), pi);
    EXPECT_FLOAT_EQ(gxsePositionGlass::FlippedRotation(pi), 0.0f);
    EXPECT_FLOAT_EQ(gxsePositionGlass::FlippedRotation(3.1411f), 0.0f) << "within 0.001 of pi";
    EXPECT_FLOAT_EQ(gxsePositionGlass::FlippedRotation(1.0f), 1.0f + pi);
    EXPECT_EQ(gxsePositionGlass::PinnedCrop(1000, 300, 1280), 979);
    EXPECT_EQ(gxsePositionGlass::PinnedCrop(979, 300, 1280), 979);
    EXPECT_EQ(gxsePositionGlass::PinnedCrop(980, 300, 1280), 979);
    EXPECT_EQ(gxsePositionGlass::PinnedCrop(100, 0, 1280), 100);
    EXPECT_EQ(gxsePositionGlass::SliderCrop(0.5f, 0.6f, 100), 39);
    EXPECT_EQ(gxsePositionGlass::SliderCrop(0.25f, 0.25f, 100), 25);
    EXPECT_EQ(gxsePositionGlass::SliderCrop(0.0f, 1.0f, 100), 0) << "never below 0";
    EXPECT_FLOAT_EQ(gxsePositionGlass::ZoomShare(1.0f), 1.5f);
    EXPECT_FLOAT_EQ(gxsePositionGlass::ZoomShare(0.0f), 0.0f);
}

class gxsePositionGlassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" / "gxseWindow4.xml"));
        clip = rig.AddFile("/m/wide.mov", "wide.mov", false, 1280, 720);
        rig.AddLayer(clip, 5);
        editor = rig.Open(rig.shotAsset);
        tab = dynamic_cast<gxsePositionGlass*>(editor->TabGlass(gxseWindowGlass4::kPosition));
        ASSERT_NE(tab, nullptr);
    }
    bShot::Channel Channel() {
        bShot::Channel channel;
        EXPECT_EQ(tab->GetSelectedChannel(channel), 0);
        return channel;
    }
    template <class F> auto Read(F read) {
        bShot::Channel channel = Channel();
        channel.LockRead();
        roPositionSettings position;
        channel.AssignToPositionSettings(position);
        auto value = read(position);
        channel.UnlockRead();
        return value;
    }
    void Set(const char* view, unsigned what, int value) {
        rig.sash->LockWrite();
        rig.View(view)->SetInt32(what, value);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    }
    void SetFloat(const char* view, unsigned what, float value) {
        rig.sash->LockWrite();
        rig.View(view)->SetFloat(what, value);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    }
    void Type(const char* view, const char* text) {
        rig.sash->LockWrite();
        rig.View(view)->SetCString(z4CC("text"), text);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    }
    Rig rig;
    int clip = 0;
    TestEditor* editor = nullptr;
    gxsePositionGlass* tab = nullptr;
};

TEST_F(gxsePositionGlassTest, ATransparencyDragIsOneUndoStep) {
    const unsigned kValue = z4CC("valu");
    Set("position_transparency", z4CC("trkB"), 1);
    for (float v : {0.8f, 0.5f, 0.999f})
        SetFloat("position_transparency", kValue, v);
    Set("position_transparency", z4CC("trkE"), 1);
    EXPECT_NEAR(Read([](roPositionSettings& p) { return p.GetTransparency(); }), 0.999f, 1e-5);
    EXPECT_STREQ(rig.View("position_trans_text")->AsCString(z4CC("titl"), ""), "99%");
    EXPECT_FLOAT_EQ(rig.Rows(*editor).size(), 1u);
    editor->HandleCommand("cmd_undo");
    EXPECT_FLOAT_EQ(Read([](roPositionSettings& p) { return p.GetTransparency(); }), 1.0f)
        << "the whole drag went back in one step";
    editor->HandleCommand("cmd_redo");
    EXPECT_NEAR(Read([](roPositionSettings& p) { return p.GetTransparency(); }), 0.999f, 1e-5);
    // Tiling.
    Set("position_tile", kValue, 1);
    EXPECT_EQ(Read([](roPositionSettings& p) { return p.GetDrawingMode(); }), 2);
    Set("position_tile", kValue, 0);
    EXPECT_EQ(Read([](roPositionSettings& p) { return p.GetDrawingMode(); }), 3);
}

TEST_F(gxsePositionGlassTest, FlipsPlacementsAndVisibilityChangeTheChannel) {
    auto rotation = [&] { return Read([](roPositionSettings& p) { return p.GetRotation().y; }); };
    EXPECT_TRUE(tab->HandleCommand("cmd_flip_x"));
    EXPECT_NEAR(rotation(), 3.1415927f, 1e-6);
    tab->HandleCommand("cmd_flip_x");
    EXPECT_FLOAT_EQ(rotation(), 0.0f);

    // The document has no scenes: without the layer's scene vectors a
    // placement leaves the channel where it is, yet marks an undo step.
    auto position = [&] { return Read([](roPositionSettings& p) { return p.GetPosition(); }); };
    const zFloatPoint before = position();
    editor->HandleCommand("cmd_undo_clear");
    tab->HandleCommand("cmd_pos_TL");
    EXPECT_FLOAT_EQ(position().x, before.x);
    EXPECT_FLOAT_EQ(position().y, before.y);
    EXPECT_TRUE(editor->UndoList().IsUndoEmpty(true));
    EXPECT_FALSE(editor->UndoList().IsUndoEmpty(false)) << "the mark is set";

    tab->HandleCommand("cmd_toggle_layer_visibility");
    EXPECT_TRUE(Channel().IsInvisible());
    EXPECT_TRUE(rig.Ghosted("position_group_box"));
    EXPECT_EQ(rig.View("position_visible")->AsInt32(z4CC("valu"), 1), 0);
    tab->HandleCommand("cmd_toggle_layer_visibility");
    EXPECT_FALSE(Channel().IsInvisible());
    EXPECT_FALSE(rig.Ghosted("position_group_box"));
}

TEST_F(gxsePositionGlassTest, CropFieldsStayInsideTheMediaAndMatchTheSliders) {
    auto crop = [&] { return Read([](roPositionSettings& p) { return p.GetCropRect(); }); };
    Type("crop_text_right", "300");
    Type("crop_text_left", "1000");
    EXPECT_EQ(rig.View("crop_text_left")->AsInt32(z4CC("text"), 0), 979) << "one pixel short of the right crop";
    EXPECT_NEAR(rig.View("crop_slider_left")->AsFloat(z4CC("valu"), -1), 979.0f / 1280.0f, 1e-4);
    // Without the layer's scene vectors the crop is not stored.
    EXPECT_EQ(crop(), (zRect{0, 0, 0, 0}));
    // A slider moves its field by the media size, kept short of the other side.
    Set("crop_slider_top", z4CC("trkB"), 1);
    SetFloat("crop_slider_top", z4CC("valu"), 0.5f);
    Set("crop_slider_top", z4CC("trkE"), 1);
    EXPECT_EQ(rig.View("crop_text_top")->AsInt32(z4CC("text"), 0), 360);
    SetFloat("crop_slider_bottom", z4CC("valu"), 0.6f);
    EXPECT_EQ(rig.View("crop_text_bottom")->AsInt32(z4CC("text"), 0), 359) << "kept short of the top crop: 720 - 360 - 1";
}

TEST_F(gxsePositionGlassTest, BordersNeedMattesAllowedInThePreferences) {
    const int matte = rig.AddFile("/m/matte.png", "matte.png");
    const std::string command = std::string(gxsePositionGlass::kBorderBaseCmd) + std::to_string(matte);
    editor->HandleCommand("cmd_undo_clear");
    bPrefs::Advanced advanced;
    advanced.SetGroup(&rig.app.advanced);
    advanced.SetMultitexturingEnabled(false);
    EXPECT_TRUE(tab->HandleCommand(command.c_str()));
    EXPECT_EQ(Channel().BorderDecorAssetID(), 0);
    EXPECT_TRUE(editor->UndoList().IsUndoEmpty(false)) << "no undo step for a refused border";
    advanced.SetMultitexturingEnabled(true);
    tab->HandleCommand(command.c_str());
    EXPECT_EQ(Channel().BorderDecorAssetID(), matte);
    tab->HandleCommand(gxsePositionGlass::kBorderNoneCmd);
    EXPECT_EQ(Channel().BorderDecorAssetID(), 0);
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(Channel().BorderDecorAssetID(), matte);
    // The border menu lists the border assets it was built with.
    const int assets[] = {matte, 999999};
    tab->BuildBorderMenu(assets, 2);
    ASSERT_EQ(tab->BorderMenu().ChildCount(), 3) << "none, separator, the one readable asset";
    EXPECT_STREQ(tab->BorderMenu().Child(2)->AsCString(z4CC("cmd."), ""), command.c_str());
    EXPECT_STREQ(tab->BorderMenu().Child(2)->AsCString(z4CC("titl"), ""), "matte.png");
}

// The border popup of the window offers the document's border assets, and only those, from the
// moment the tab is set up.
TEST(gxsePositionBorders, ThePopupOffersTheDocumentsBorders) {
    Rig rig;
    assets_test::SourceRecipe recipe;
    recipe.renderers.push_back(assets_test::Video());
    rig.factory.mold->Set("/m/frame.png", recipe);
    rig.factory.mold->Set("/m/ribbon.png", recipe);
    int frame = 0, ribbon = 0;
    ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("border", "/m/frame.png", "Frame"), &frame, nullptr, false), 0);
    ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("border", "/m/ribbon.png", "Ribbon"), &ribbon, nullptr, false),
              0);
    rig.AddLayer(rig.AddFile("/m/wide.mov", "wide.mov", false, 1280, 720), 5);
    TestEditor* editor = rig.Open(rig.shotAsset);
    auto* tab = dynamic_cast<gxsePositionGlass*>(editor->TabGlass(gxseWindowGlass4::kPosition));
    ASSERT_NE(tab, nullptr);
    std::map<std::string, std::string> items;
    for (const zRecord* item : tab->BorderMenu().ChildList())
        items[item->AsCString(z4CC("titl"), "")] = item->AsCString(z4CC("cmd."), "");
    const std::string base = gxsePositionGlass::kBorderBaseCmd;
    EXPECT_EQ(items, (std::map<std::string, std::string>{{"matte_none", gxsePositionGlass::kBorderNoneCmd},
                                                         {"---", ""},
                                                         {"Frame", base + std::to_string(frame)},
                                                         {"Ribbon", base + std::to_string(ribbon)}}))
        << "the file is no border";
    EXPECT_EQ(tab->BorderMenu().ChildCount(), 4);
}

} // namespace
