// The shot editor window over a real document: its layer list, the layer
// commands and their undo, tags, visibility clicks, tabs, ghosting, changes
// from other windows and the deletion of the edited shot.
#include "gxse_test_support.h"

#include "bAssetAccessor.h"
#include "bPreviewShow.h"
#include "eGridList_pi.h"
#include "eMenuRecord.h"
#include "gxDocumentKeys.h"

#include <cstring>

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

class gxseWindowGlass4Test : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" / "gxseWindow4.xml")) << "the application's resources are not built";
        back = rig.AddFile("/m/back.mov", "back.mov");
        middle = rig.AddFile("/m/middle.mov", "middle.mov", true);
        top = rig.AddFile("/m/top.png", "top.png");
        rig.AddLayer(back, 5);
        rig.AddLayer(middle, 15);
        rig.AddLayer(top, 25);
    }
    TestEditor* OpenShot() { return rig.Open(rig.shotAsset); }
    int Selected(gxseWindowGlass4& editor) {
        bShot::Layer layer;
        return editor.GetSelectedLayer(layer) == 0 ? layer.EventID() : 0;
    }
    int Tag(int index) {
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        bShot::Layer layer;
        EXPECT_EQ(shot.LayerByIndex(layer, index), 0);
        return layer.TemplateTag();
    }
    float Opacity(int index) {
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(shot.LayerByIndex(layer, index), 0);
        EXPECT_EQ(layer.ChannelA(channel, false), 0);
        channel.LockRead();
        roPositionSettings position;
        channel.AssignToPositionSettings(position);
        const float value = position.GetTransparency();
        channel.UnlockRead();
        return value;
    }

    Rig rig;
    int back = 0, middle = 0, top = 0;
};

TEST_F(gxseWindowGlass4Test, TheLayerListShowsTheTopLayerFirstAndSelectsTheBottomOne) {
    TestEditor* editor = OpenShot();
    EXPECT_EQ(rig.Rows(*editor), (std::vector<std::string>{"top.png", "middle.mov", "back.mov"}));
    const zRecord& rows = editor->LayerSource().Rows();
    EXPECT_EQ(rows.Child(0)->AsInt32(gxseLayerDataSource::kPicture, 0), top);
    EXPECT_STREQ(rows.Child(0)->AsCString(gxseLayerDataSource::kTagButton, ""), "shot_layer_button_empty.png");
    // Layer 0 is the bottom layer, shown in the last row.
    EXPECT_EQ(editor->CurrentLayer(), 0);
    EXPECT_EQ(editor->LayerSource().GetFirstSelectedRow(), 2);
    // Clicking a row's name selects its layer.
    editor->LayerCellClicked((0 << 8) | 3);
    EXPECT_EQ(editor->CurrentLayer(), 2);
    // The top layer cannot move up; the bottom one could move down no more.
    EXPECT_TRUE(rig.Ghosted("footer_btn_up_arrow"));
    EXPECT_FALSE(rig.Ghosted("footer_btn_down_arrow"));
    EXPECT_FALSE(rig.Ghosted("footer_btn_layer_plus"));
    EXPECT_FALSE(rig.Ghosted("gxseWindow"));
    EXPECT_FALSE(rig.View("gxse_no_shot_selected")->IsVisible(false));
    // The window's title names the shot.
    zRecord info;
    editor->GetWindowInformation(info);
    EXPECT_EQ(info.As4CCCC(z4CC("winC"), 0), gxseWindowGlass4::kWindowClass);
    EXPECT_EQ(info.AsInt32(z4CC("bkID"), 0), rig.basket->BasketID());
    zRecord shotRecord;
    ASSERT_EQ(rig.assets().GetAssetInformation(rig.shotAsset, shotRecord), 0);
    const std::string unique = bAssetAccessorRO(&shotRecord).UniqueID();
    EXPECT_EQ(info.AsCString(z4CC("asID"), ""), unique);
    EXPECT_EQ(info.AsCString(z4CC("wUid"), ""), std::to_string(rig.basket->BasketID()) + ":" + unique);
    EXPECT_FALSE(info.ExistsName("inspector"));
}

TEST_F(gxseWindowGlass4Test, AClickInTheLayerListSelectsThroughTheViewsMessage) {
    TestEditor* editor = OpenShot();
    const struct {
        int row, column, layer;
    } clicks[] = {{0, 3, 2}, {1, 1, 1}, {2, 2, 0}};
    for (const auto& c : clicks) {
        rig.sash->LockWrite();
        rig.View("gxse_layer_list")->SetInt32(eGridList_pi::kClickedCellName, (c.row << 8) | c.column, 1);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
        EXPECT_EQ(editor->CurrentLayer(), c.layer) << c.row;
    }
}

TEST_F(gxseWindowGlass4Test, TheLivePinFollowsTheGoAction) {
    TestEditor* editor = OpenShot();
    EXPECT_STREQ(rig.View("gxse_live_pin")->AsCString(z4CC("icon"), ""), "pin_clear.png");
    bShot shot = rig.Shot();
    ASSERT_EQ(rig.doc->PreviewShow()->SetPreviewShot(shot, kBeMasterLayerNormal), 0);
    rig.doc->GoAction_Signal();
    rig.wm->Drain();
    EXPECT_STREQ(rig.View("gxse_live_pin")->AsCString(z4CC("icon"), ""), "pin_yellow.png");
    bTheaterShow::be_transition_layers go;
    go.layer[0] = {kBeMasterLayerNormal, &shot, rig.show().AssetIDForCut(), false};
    ASSERT_EQ(rig.show().Transition(0, 0, go, 0, nullptr), 0);
    rig.doc->GoAction_Signal();
    rig.wm->Drain();
    EXPECT_STREQ(rig.View("gxse_live_pin")->AsCString(z4CC("icon"), ""), "pin_red.png");
    (void)editor;
}

TEST_F(gxseWindowGlass4Test, AddedLayersLandAboveTheSelectedOneUpToSeven) {
    TestEditor* editor = OpenShot();
    editor->LayerCellClicked((1 << 8) | 3); // middle.mov, layer 1
    ASSERT_EQ(editor->CurrentLayer(), 1);
    editor->HandleCommand("cmd_gxse_layer_add");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"back.mov", "middle.mov", "", "top.png"}));
    EXPECT_EQ(editor->CurrentLayer(), 2) << "the new layer is selected";
    for (int i = 0; i < 3; ++i)
        editor->HandleCommand("cmd_gxse_layer_add");
    EXPECT_EQ(rig.Shot().LayerCount(), 7);
    EXPECT_TRUE(rig.Ghosted("footer_btn_layer_plus"));
    editor->HandleCommand("cmd_gxse_layer_add");
    EXPECT_EQ(rig.Shot().LayerCount(), 7) << "no eighth layer";
    // One undo step per command.
    for (int i = 0; i < 4; ++i)
        editor->HandleCommand("cmd_undo");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"back.mov", "middle.mov", "top.png"}));
    editor->HandleCommand("cmd_redo");
    EXPECT_EQ(rig.Shot().LayerCount(), 4);
}

TEST_F(gxseWindowGlass4Test, MovingAndRemovingLayersUndoInSteps) {
    TestEditor* editor = OpenShot();
    const int bottom = Selected(*editor);
    editor->HandleCommand("cmd_gxse_layer_move_down");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"back.mov", "middle.mov", "top.png"})) << "already at the bottom";
    EXPECT_TRUE(editor->UndoList().IsUndoEmpty(true)) << "no undo step for a move that cannot be made";
    editor->HandleCommand("cmd_gxse_layer_move_up");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"middle.mov", "back.mov", "top.png"}));
    EXPECT_EQ(editor->CurrentLayer(), 1);
    EXPECT_EQ(Selected(*editor), bottom) << "the moved layer stays selected";
    editor->HandleCommand("cmd_gxse_layer_move_up");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"middle.mov", "top.png", "back.mov"}));
    EXPECT_EQ(editor->CurrentLayer(), 2);
    editor->HandleCommand("cmd_gxse_layer_remove");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"middle.mov", "top.png"}));
    EXPECT_EQ(editor->CurrentLayer(), 1) << "the layer below becomes current";
    const int topLayer = Selected(*editor);
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"middle.mov", "top.png", "back.mov"}));
    EXPECT_EQ(Selected(*editor), topLayer) << "undo keeps the layer that was selected";
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"middle.mov", "back.mov", "top.png"}));
    EXPECT_EQ(Selected(*editor), topLayer) << "also when the order changed";
    EXPECT_EQ(editor->CurrentLayer(), 2);
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"back.mov", "middle.mov", "top.png"}));
    editor->HandleCommand("cmd_redo");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"middle.mov", "back.mov", "top.png"}));
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(rig.Layers(), (std::vector<std::string>{"back.mov", "middle.mov", "top.png"}));
    EXPECT_TRUE(editor->UndoList().IsUndoEmpty(true));
    editor->LayerCellClicked((2 << 8) | 3);
    EXPECT_EQ(Selected(*editor), bottom);
    // Removing down to nothing leaves an empty list; the bottom stays current.
    for (int i = 0; i < 4; ++i)
        editor->HandleCommand("cmd_gxse_layer_remove");
    EXPECT_EQ(rig.Shot().LayerCount(), 0);
    EXPECT_TRUE(rig.Rows(*editor).empty());
    EXPECT_EQ(editor->CurrentLayer(), 0);
    EXPECT_TRUE(rig.Ghosted("footer_btn_layer_minus"));
    EXPECT_TRUE(editor->opened.empty()) << "removing the last layer opens nothing";
}

TEST_F(gxseWindowGlass4Test, ATagTakenFromAnotherLayerGivesItTheOldTag) {
    TestEditor* editor = OpenShot();
    const struct {
        int select; // row
        const char* command;
        int tags[3]; // bottom first
    } steps[] = {
        {2, "cmd_layer_select_b", {2, 0, 0}},
        {0, "cmd_layer_select_a", {2, 0, 1}},
        // The top layer (A) takes B: the bottom layer, which held B, takes A.
        {0, "cmd_layer_select_b", {1, 0, 2}},
        {1, "cmd_layer_select_c", {1, 3, 2}},
        {1, "cmd_layer_select_none", {1, 0, 2}},
        {1, "cmd_layer_select_x", {1, 0, 2}},
    };
    for (const auto& s : steps) {
        editor->LayerCellClicked((s.select << 8) | 3);
        EXPECT_TRUE(editor->HandleCommand(s.command));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Tag(i), s.tags[i]) << s.command << " layer " << i;
    }
    EXPECT_STREQ(editor->LayerSource().Rows().Child(0)->AsCString(gxseLayerDataSource::kTagButton, ""),
                 "shot_layer_button_b.png");
    // The tag column's menu marks the row's tag.
    editor->LayerSource().Cursor_Set(0, 2);
    zRecord menu;
    ASSERT_TRUE(editor->LayerSource().Cursor_GetMenu(menu));
    ASSERT_EQ(menu.ChildCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(eMenuRecord(*menu.Child(i)).IsChecked(false), i == 1) << i;
    editor->LayerSource().Cursor_Set(0, 1);
    zRecord none;
    EXPECT_FALSE(editor->LayerSource().Cursor_GetMenu(none)) << "only the tag column has the menu";
}

TEST_F(gxseWindowGlass4Test, ClickingTheVisibilityCellShowsOrHidesTheLayer) {
    rig.AddLayer(top, 35, 0.4f);
    rig.AddLayer(top, 45, 0.0f);
    TestEditor* editor = OpenShot();
    const struct {
        int row;
        int column;
        int layer;
        float before, after;
    } cases[] = {
        {1, 0, 3, 0.4f, 0.0f},
        {0, 0, 4, 0.0f, 1.0f},
        {0, 0, 4, 1.0f, 0.0f},
        {2, 3, 2, 1.0f, 1.0f}, // another column only selects
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Opacity(c.layer), c.before) << c.row;
        editor->LayerCellClicked((c.row << 8) | c.column);
        EXPECT_FLOAT_EQ(Opacity(c.layer), c.after) << c.row;
        EXPECT_EQ(editor->CurrentLayer(), c.layer);
        EXPECT_FLOAT_EQ(editor->LayerSource().Rows().Child(c.row)->AsFloat(gxseLayerDataSource::kOpacity, -1),
                        c.after);
    }
    // A click past the rows changes nothing.
    editor->LayerCellClicked((9 << 8) | 0);
    EXPECT_EQ(rig.Shot().LayerCount(), 5);
}

TEST_F(gxseWindowGlass4Test, TabCommandsAndTheContextMenu) {
    TestEditor* editor = OpenShot();
    const struct {
        const char* command;
        int tab;
    } cases[] = {{"cmd_gxse_tab_3", 3}, {"cmd_gxse_tab_9", 7}, {"cmd_gxse_tab_x", 7}, {"cmd_gxse_tab_-2", 0},
                 {"cmd_gxse_tab_6", 6}};
    for (const auto& c : cases) {
        EXPECT_TRUE(editor->HandleCommand(c.command));
        EXPECT_EQ(editor->CurrentTab(), c.tab) << c.command;
    }
    EXPECT_TRUE(rig.View("gxse_tab_time")->IsVisible(false));
    EXPECT_FALSE(rig.View("gxse_tab_media")->IsVisible(false));
    // The page shown is laid out, though it was hidden when the window was: its popup has at
    // least its least width.
    EXPECT_GE(rig.View("gxse_playback_action")->Width(), 120);
    // Each tab shown has its place in the window, its views laid out, though it was hidden when the
    // window was laid out.
    for (const char* tab : {"cmd_gxse_tab_3", "cmd_gxse_tab_1", "cmd_gxse_tab_6"}) {
        editor->HandleCommand(tab);
        for (const char* view :
             {"gxse_tab_text", "gxse_veil_text_1", "gxse_tab_position", "position_flip", "gxse_tab_time"}) {
            const eView* v = rig.View(view);
            ASSERT_NE(v, nullptr) << view;
            if (!v->IsVisible(true)) continue;
            EXPECT_GT(v->Frame().right, v->Frame().left) << tab << ": " << view;
            EXPECT_GT(v->Frame().bottom, v->Frame().top) << tab << ": " << view;
        }
    }
    EXPECT_STREQ(rig.View("edit_gui_layer_splitter_bar")->AsCString(eView::kImage, ""),
                 "shotEditorBotSplitterGray.png");
    editor->HandleCommand("cmd_gxse_tab_0");
    EXPECT_STREQ(rig.View("edit_gui_layer_splitter_bar")->AsCString(eView::kImage, ""), "shotEditorBotSplitter.png");

    auto commands = [&] {
        zRecord menu;
        editor->LayerContextMenu(menu);
        std::vector<std::string> out;
        for (int i = 0; i < menu.ChildCount(); ++i)
            out.push_back(menu.Child(i)->AsCString(z4CC("cmd."), "---"));
        return out;
    };
    // Bottom layer (last row): only up.
    EXPECT_EQ(commands(), (std::vector<std::string>{"cmd_gxse_layer_move_up", "---", "cmd_gxse_layer_remove"}));
    editor->LayerCellClicked((1 << 8) | 3);
    EXPECT_EQ(commands(), (std::vector<std::string>{"cmd_gxse_layer_move_up", "cmd_gxse_layer_move_down", "---",
                                                    "cmd_gxse_layer_remove"}));
    editor->LayerCellClicked((0 << 8) | 3);
    EXPECT_EQ(commands(), (std::vector<std::string>{"cmd_gxse_layer_move_down", "---", "cmd_gxse_layer_remove"}));

    EXPECT_TRUE(editor->HandleCommand("cmd_gxse_lock"));
    EXPECT_TRUE(editor->IsLocked());
    EXPECT_EQ(rig.View("gxse_lock")->AsInt32(z4CC("valu"), 0), 1);
    EXPECT_TRUE(editor->HandleCommand("cmd_gxse_live_pin"));
    EXPECT_EQ(editor->alerts, (std::vector<std::string>{"alert_live_pin_led1|alert_live_pin_led2"}));
    EXPECT_FALSE(editor->HandleCommand("cmd_something_else"));
    // The live pin shows that the shot is neither live nor in preview.
    EXPECT_STREQ(rig.View("gxse_live_pin")->AsCString(z4CC("icon"), ""), "pin_clear.png");
}

TEST_F(gxseWindowGlass4Test, AChangeFromAnotherWindowDropsTheUndoHistoryButOwnChangesDoNot) {
    TestEditor* editor = OpenShot();
    editor->HandleCommand("cmd_layer_select_a");
    rig.wm->Drain();
    EXPECT_FALSE(editor->UndoList().IsUndoEmpty(true)) << "the editor's own change keeps its history";
    // The main window adds a layer and signals the change.
    rig.AddLayer(back, 95);
    int stamp = 0;
    ASSERT_EQ(rig.basket->ShotEditorShow()->Shot_SignalChange(rig.shotID, &stamp), 0);
    rig.wm->Drain();
    EXPECT_TRUE(editor->UndoList().IsUndoEmpty(true));
    EXPECT_EQ(editor->ChangeStamp(), stamp);
    EXPECT_EQ(rig.Rows(*editor).size(), 4u) << "the list is rebuilt from the document";
    EXPECT_TRUE(rig.doc->IsDirty());
}

TEST_F(gxseWindowGlass4Test, DeletingTheShotClosesAnEditorAndEmptiesAnInspector) {
    for (bool inspector : {false, true}) {
        SCOPED_TRACE(inspector ? "inspector" : "editor");
        Rig r;
        r.AddLayer(r.AddFile("/m/a.mov", "a.mov"), 5);
        TestEditor* editor = r.Open(r.shotAsset, inspector);
        ASSERT_TRUE(editor->ShotIsEditable());
        orimapp_test::Log().clear();
        ASSERT_EQ(bShotUtils::DeleteShot(r.assets(), r.show(), r.shotAsset), 0);
        r.wm->Drain();
        if (inspector) {
            EXPECT_FALSE(editor->ShotIsEditable());
            EXPECT_TRUE(r.Rows(*editor).empty());
            EXPECT_TRUE(r.Ghosted("gxseWindow"));
            EXPECT_TRUE(r.View("gxse_no_shot_selected")->IsVisible(false));
            EXPECT_EQ(r.wm->WindowByIdx(0), r.window) << "an inspector stays open";
        } else {
            bool closing = false;
            for (const std::string& line : orimapp_test::Log())
                closing = closing || line.find("cmd_close") != std::string::npos;
            EXPECT_TRUE(closing || r.wm->WindowByIdx(0) == nullptr) << "the editor asked to close";
        }
    }
}

TEST_F(gxseWindowGlass4Test, AnInspectorFollowsTheLastClickedShot) {
    int otherID = 0, other = 0;
    const be_master_layer layer = kBeMasterLayerNormal;
    ASSERT_EQ(bShotUtils::CreateBlankShot(rig.assets(), rig.show(), &otherID, &other, 0, &layer, false, false), 0);
    TestEditor* inspector = rig.Open(rig.shotAsset, true);
    ASSERT_EQ(rig.Rows(*inspector).size(), 3u);
    rig.doc->SetLastClickedShot(other);
    rig.wm->Drain();
    EXPECT_EQ(inspector->ShotEventID(), otherID);
    EXPECT_TRUE(rig.Rows(*inspector).empty());
    rig.doc->SetLastClickedShot(rig.shotAsset);
    rig.wm->Drain();
    EXPECT_EQ(inspector->ShotEventID(), rig.shotID);
    EXPECT_EQ(rig.Rows(*inspector).size(), 3u);
    zRecord info;
    inspector->GetWindowInformation(info);
    EXPECT_TRUE(info.AsBool("inspector", false));
}

TEST_F(gxseWindowGlass4Test, WithoutAShotNothingCanBeEdited) {
    const int blank = rig.assets().FindBlankShotForMasterLayer(kBeMasterLayerNormal);
    for (int asset : {0, blank, 999999}) {
        if (asset == 0 && blank == 0) continue;
        Rig r;
        TestEditor* editor = r.Open(asset == blank ? r.assets().FindBlankShotForMasterLayer(kBeMasterLayerNormal) : asset);
        EXPECT_FALSE(editor->ShotIsEditable()) << asset;
        EXPECT_TRUE(r.Rows(*editor).empty());
        EXPECT_TRUE(r.Ghosted("gxseWindow"));
        EXPECT_TRUE(r.Ghosted("footer_btn_layer_plus"));
        editor->HandleCommand("cmd_gxse_layer_add");
        editor->HandleCommand("cmd_gxse_layer_move_up");
        bShot::Layer layer;
        EXPECT_NE(editor->GetSelectedLayer(layer), 0);
        zRecord info;
        editor->GetWindowInformation(info);
        EXPECT_FALSE(info.ExistsID(z4CC("asID")));
    }
}

TEST_F(gxseWindowGlass4Test, AShotWithoutLayersOffersTheTemplateChooserWhenShown) {
    Rig r;
    TestEditor* editor = r.Open(r.shotAsset);
    editor->WindowShown(true);
    EXPECT_EQ(editor->opened, (std::vector<std::string>{"templates"}));
    TestEditor* full = OpenShot();
    full->WindowShown(true);
    EXPECT_TRUE(full->opened.empty());
}

} // namespace
