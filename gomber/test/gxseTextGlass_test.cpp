// The text tab on a real title: typing grouped into undo steps by focus
// changes, justification, colours and background opacity written into the
// channel's own title record, and a layer without a title left alone.
#include "gxse_test_support.h"

#include "gxseTextGlass.h"

#include "eChooseFont.h"
#include "zObserverHandler.h"

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

class gxseTextGlassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" /
                               "gxseWindow4.xml"));
        assets_test::SourceRecipe recipe;
        recipe.renderers.push_back(assets_test::Video());
        rig.factory.mold->Set("/m/title.xml", recipe);
        ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("veil", "/m/title.xml", "Lower third"), &title,
                                        nullptr, false),
                  0);
        camera = rig.AddFile("/m/camera.mov", "camera.mov");
        rig.AddLayer(camera, 5);
        rig.AddLayer(title, 15);
        // The title's own record: three lines, no background.
        zRecord veil("veil_graphic");
        for (int line = 1; line <= 3; ++line) {
            auto* text = new zRecord("text");
            text->SetInt32(z4CC("txID"), line);
            text->SetCString(z4CC("text"), ("line " + std::to_string(line)).c_str());
            veil.AddChild(text);
        }
        ASSERT_EQ(TitleChannel().SetVeilRecord(veil), 0);
        editor = rig.Open(rig.shotAsset);
        editor->LayerCellClicked((0 << 8) | 3); // the title, top row
        tab = dynamic_cast<gxseTextGlass*>(editor->TabGlass(gxseWindowGlass4::kText));
        ASSERT_NE(tab, nullptr);
    }
    bShot::Channel TitleChannel() {
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(shot.LayerByIndex(layer, 1), 0);
        EXPECT_EQ(layer.ChannelA(channel, false), 0);
        return channel;
    }
    zRecord Veil() {
        zRecord veil;
        EXPECT_EQ(TitleChannel().GetVeilRecord(veil), 0);
        return veil;
    }
    const zRecord* Line(const zRecord& veil, int line) {
        for (const zRecord* child : veil.ChildList())
            if (child->AsInt32(z4CC("txID"), 0) == line) return child;
        return nullptr;
    }
    std::string LineText(int line) {
        zRecord veil = Veil();
        const zRecord* entry = Line(veil, line);
        return entry ? entry->AsCString(z4CC("text"), "") : "(none)";
    }
    void Focus(int line, bool gained) {
        const std::string view = "gxse_veil_text_" + std::to_string(line);
        rig.sash->LockWrite();
        rig.View(view.c_str())->SetInt32(z4CC("focu"), gained ? 1 : 0);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    }
    void Type(int line, const char* text) {
        const std::string view = "gxse_veil_text_" + std::to_string(line);
        rig.sash->LockWrite();
        rig.View(view.c_str())->SetCString(z4CC("text"), text);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    }

    // The font the user picks in the open panel, posted to the sash as the
    // font chooser posts it: a copy of the request with the font.
    void PickFont(int line, const char* family, const char* style, int size) {
        zRecord request;
        request.SetUInt32(zRecord::kWhatID, gxseTextGlass::kFontReply);
        request.SetInt32("text_id", line);
        eChooseFont::SendNotification(rig.sash->ObserverID(), request, family, style, size);
        rig.wm->Drain();
    }

    Rig rig;
    int title = 0, camera = 0;
    TestEditor* editor = nullptr;
    gxseTextGlass* tab = nullptr;
};

TEST_F(gxseTextGlassTest, TypingBetweenFocusChangesIsOneUndoStep) {
    EXPECT_STREQ(rig.View("gxse_veil_text_2")->AsCString(z4CC("text"), ""), "line 2");
    editor->HandleCommand("cmd_undo_clear");
    Focus(2, true);
    for (const char* typed : {"c", "ca", "cat"})
        Type(2, typed);
    EXPECT_EQ(LineText(2), "cat");
    Focus(2, false);
    Focus(3, true);
    Type(3, "d");
    Type(3, "do");
    EXPECT_EQ(LineText(3), "do");
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(LineText(3), "line 3") << "the second stretch of typing";
    EXPECT_EQ(LineText(2), "cat");
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(LineText(2), "line 2") << "the whole word in one step";
    // A line the title does not have changes nothing.
    Type(4, "x");
    EXPECT_EQ(LineText(4), "(none)");
}

TEST_F(gxseTextGlassTest, JustificationColoursAndBackground) {
    editor->HandleCommand("cmd_undo_clear");
    EXPECT_TRUE(tab->HandleCommand("cmd_text_2_just_center"));
    EXPECT_STREQ(Line(Veil(), 2)->AsCString(z4CC("just"), ""), "hv");
    EXPECT_FALSE(editor->UndoList().IsUndoEmpty(false));
    editor->HandleCommand("cmd_undo_clear");
    tab->HandleCommand("cmd_text_2_just_center");
    EXPECT_TRUE(editor->UndoList().IsUndoEmpty(false)) << "an unchanged justification sets no mark";
    tab->HandleCommand("cmd_text_2_just_right");
    tab->HandleCommand("cmd_text_1_just_center");
    tab->DataToScreen();
    // Each line's selector shows its own line's justification.
    EXPECT_EQ(rig.View("veil_just_1")->AsInt32(z4CC("sele"), -1), 1);
    EXPECT_EQ(rig.View("veil_just_2")->AsInt32(z4CC("sele"), -1), 2);
    EXPECT_EQ(rig.View("veil_just_3")->AsInt32(z4CC("sele"), -1), 0) << "a line without one shows left";
    EXPECT_EQ(gxseTextGlass::JustificationIndex("rv"), 2);
    EXPECT_EQ(gxseTextGlass::JustificationIndex("hv"), 1);
    EXPECT_EQ(gxseTextGlass::JustificationIndex(nullptr), 0);
    EXPECT_FALSE(tab->HandleCommand("cmd_text_5_just_left"));
    EXPECT_FALSE(tab->HandleCommand("cmd_text_1_bold"));

    // No background colour: the opacity row is hidden and the colour command does nothing.
    EXPECT_FALSE(rig.View("gxse_veil_bg_alpha")->Parent()->IsVisible(false));
    EXPECT_TRUE(tab->HandleCommand("cmd_gxse_veil_color_bg"));
    EXPECT_FALSE(Veil().ExistsID(z4CC("colr")));
    // With one, the opacity slider sets its alpha.
    zRecord veil = Veil();
    veil.SetColor(z4CC("colr"), zColor(10, 20, 30, 255));
    ASSERT_EQ(TitleChannel().SetVeilRecord(veil), 0);
    tab->DataToScreen();
    EXPECT_TRUE(rig.View("gxse_veil_bg_alpha")->Parent()->IsVisible(false));
    tab->BackgroundAlpha(0.5f);
    const zColor stored = Veil().AsColor(z4CC("colr"), zColor());
    EXPECT_EQ(stored.alpha, 127);
    EXPECT_EQ(stored.red, 10);
}

TEST_F(gxseTextGlassTest, AFontPickedForALineBecomesThatLinesFont) {
    zRecord veil = Veil();
    for (zRecord* line : veil.ChildList())
        line->SetCString(z4CC("fnID"), "stored-font");
    ASSERT_EQ(TitleChannel().SetVeilRecord(veil), 0);
    editor->HandleCommand("cmd_undo_clear");
    // The "Aa" button of line 2, as the window's description makes it (the
    // panel itself is the display test's).
    const std::string command = rig.View("gxse_veil_Aa_2")->AsCString(z4CC("cmd."), "");
    EXPECT_EQ(command, "cmd_text_2_Aa");
    EXPECT_EQ(std::string(rig.View("gxse_veil_color_3")->AsCString(z4CC("cmd."), "")), "cmd_text_3_color");
    EXPECT_TRUE(rig.sash->HandleCommand(command.c_str()));
    PickFont(2, "DejaVu Serif", "b", 30);
    const zRecord picked = Veil();
    const zRecord* second = Line(picked, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->AsCString(z4CC("FFam"), ""), "DejaVu Serif");
    EXPECT_STREQ(second->AsCString(z4CC("FSty"), ""), "b");
    EXPECT_EQ(second->AsInt32(z4CC("FSiz"), 0), 30);
    EXPECT_FALSE(second->ExistsID(z4CC("fnID"))) << "a picked font replaces the stored font id";
    EXPECT_STREQ(Line(Veil(), 1)->AsCString(z4CC("fnID"), ""), "stored-font") << "line 1 is left alone";
    EXPECT_STREQ(Line(Veil(), 1)->AsCString(z4CC("FFam"), "-"), "-");
    editor->HandleCommand("cmd_undo");
    EXPECT_FALSE(Line(Veil(), 2)->ExistsID(z4CC("FFam"))) << "the font change is one undo step";
    EXPECT_STREQ(Line(Veil(), 2)->AsCString(z4CC("fnID"), ""), "stored-font");
}

TEST_F(gxseTextGlassTest, AFontReplyWithoutFamilyOrSizeChangesNothing) {
    const struct {
        const char* family;
        int size;
    } replies[] = {{nullptr, 12}, {"", 12}, {"DejaVu Sans", 0}, {"DejaVu Sans", -4}};
    for (const auto& r : replies) {
        auto* reply = new zRecord;
        reply->SetUInt32(zRecord::kWhatID, gxseTextGlass::kFontReply);
        reply->SetInt32("text_id", 1);
        if (r.family) reply->SetCString(z4CC("FFam"), r.family);
        reply->SetInt32(z4CC("FSiz"), r.size);
        zObserverHandler::PostNotification(rig.sash->ObserverID(), reply, 0);
        rig.wm->Drain();
        EXPECT_FALSE(Line(Veil(), 1)->ExistsID(z4CC("FFam")))
            << (r.family ? r.family : "(none)") << " " << r.size;
    }
}

TEST_F(gxseTextGlassTest, ClosingTheColourPanelRedrawsTheDocumentsWindow) {
    rig.app.redrawn.clear();
    auto* closed = new zRecord;
    closed->SetUInt32(zRecord::kWhatID, gxseTextGlass::kColourClosed);
    zObserverHandler::PostNotification(rig.sash->ObserverID(), closed, 0);
    rig.wm->Drain();
    EXPECT_EQ(rig.app.redrawn, std::vector<int>{rig.basket->WindowID()});
}

TEST_F(gxseTextGlassTest, ALayerWithoutATitleShowsNoText) {
    editor->LayerCellClicked((1 << 8) | 3); // the camera
    tab->DataToScreen();
    for (int line = 1; line <= 4; ++line)
        EXPECT_STREQ(
            rig.View(("gxse_veil_text_" + std::to_string(line)).c_str())->AsCString(z4CC("text"), "?"), "");
    EXPECT_TRUE(rig.Ghosted("gxse_chroma_container"));
    zRecord veil;
    EXPECT_FALSE(tab->ReadVeil(veil));
    Type(1, "nothing");
    EXPECT_EQ(LineText(1), "line 1") << "the title is untouched";
}

// How often the window's sash is registered for every change of the
// document's assets (each registration is taken out and put back).
int AssetTableRegistrations(bAssetManager& assets, int observer) {
    zTableAutoLockWrite lock(&assets);
    int count = 0;
    while (count < 64 && assets.StopObserving(observer, -1, 0xFFFFFFFFu) == 0)
        ++count;
    for (int i = 0; i < count; ++i)
        assets.Observe(observer, -1, 0xFFFFFFFFu);
    return count;
}

TEST_F(gxseTextGlassTest, ATextTabObservesTheAssetsForItsWindowUntilItGoes) {
    const int observer = rig.sash->ObserverID();
    const int before = AssetTableRegistrations(rig.assets(), observer);
    auto* extra = new gxseTextGlass(*editor);
    editor->EmbedGlass(extra);
    EXPECT_EQ(AssetTableRegistrations(rig.assets(), observer), before + 1);
    // Removed and destroyed: the window's own registrations stay.
    delete editor->RemoveGlass(extra);
    EXPECT_EQ(AssetTableRegistrations(rig.assets(), observer), before);
    EXPECT_GE(before, 1);
}

} // namespace
