// The playlist editor and its duration dialog built from their
// descriptions over a real playlist: icon scales, the transition popup, the
// completion choices, the running time, stepping while live, refusing to
// delete the live shot, reordering through the grid, the duration answer,
// closing when the playlist goes; the dialog's fields and its answer.
#include "gxPlaylistGlassRig.h"

#include "bAssetFilter.h"
#include "eDragRecord.h"
#include "eFilePanel.h"
#include "eMenuRecord.h"
#include "gxPlaylistDataSource.h"
#include "gxPlaylistDurationDialogGlass.h"
#include "gxPlaylistEditorGlass.h"
#include "gxmState.h"
#include "gxShotGlass.h"

#include <algorithm>
#include <memory>

using namespace playlist_test;

namespace {

constexpr int kEditorLayer = kBeMasterLayerNormal;

class TestEditor : public gxPlaylistEditorGlass {
public:
    using gxPlaylistEditorGlass::gxPlaylistEditorGlass;
    std::vector<int> durationDialogs;
    int deleteAlerts = 0;
    std::string choice; // what the completion menu answers

protected:
    void open_duration_dialog(int asset) override { durationDialogs.push_back(asset); }
    void active_shot_delete_alert() override { ++deleteAlerts; }
    void popup_completion_menu(zRecord& menu, zString& chosen) override {
        shown.MakeEmpty();
        shown.Copy(menu, true, false);
        chosen = choice.c_str();
    }

public:
    zRecord shown;
};

// The main window's shot glass as the editor uses it: menus and changes of shots.
class MainShotGlass : public gxShotGlass {
public:
    using gxShotGlass::gxShotGlass;
    gx_master_layer SelectedLayerID() const override { return kgxMasterLayerNormal; }
    bool GetSelectedShot(int& asset) override {
        asset = 0;
        return false;
    }
};

struct Editor {
    explicit Editor(std::initializer_list<long long> lengths, float storedScale = -1, bool withMainGlass = false)
        : g(HALVANE_BINARY_DIR) {
        Rig& r = *g.rig;
        pl = r.playlist(kEditorLayer);
        gxPlaylistShot view(*r.doc, &r.actions(), pl);
        for (long long ms : lengths) {
            int s = 0;
            if (ms == 0) {
                int event = 0;
                const be_master_layer layer = kBeMasterLayerNormal;
                EXPECT_EQ(bShotUtils::CreateBlankShot(r.assets(), r.show(), &event, &s, 0, &layer, false, false), 0);
            } else {
                s = r.shot(kEditorLayer, ms);
            }
            members.push_back(s);
            EXPECT_EQ(view.AddShotAssetToPlaylist(s), 0);
        }
        if (storedScale != -1) view.SetEditorScaleFactor(storedScale);
        // The bin button pops its menu up.
        g.store.RegisterView("eHalvaneBinButton", PopupView::Factory);
        if (withMainGlass) main = std::make_unique<MainShotGlass>(*r.basket);
        editor = new TestEditor(*r.basket, pl, kgxMasterLayerNormal, main.get());
        EXPECT_TRUE(g.Open("playlist_editor_gui.xml", "playlist_editor_gui", editor));
    }
    Rig& rig() { return *g.rig; }
    GlassRig g;
    std::unique_ptr<MainShotGlass> main;
    int pl = 0;
    std::vector<int> members;
    TestEditor* editor = nullptr;
};

zRecord transition_menu() {
    zRecord menu;
    for (const char* uid : {"-- CUT --", "-- SMOOTH --", "wipe-left", "extra-1", "extra-2"}) {
        auto* item = new zRecord;
        item->SetCString(z4CC("titl"), uid);
        item->SetCString(kRoUniqueID, uid);
        menu.AddChild(item);
    }
    return menu;
}

} // namespace

TEST(gxPlaylistEditorGlass, IconScalesStepWithinTheirTableAndAreKept) {
    const struct Case {
        float stored;
        int index;
    } cases[] = {{-1, 1}, {1.0f, 1}, {1.25f, 3}, {0.25f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Editor e({5000}, c.stored);
        EXPECT_EQ(e.editor->ScaleIndex(), c.index);
        EXPECT_FLOAT_EQ(e.editor->Playlist().GetEditorScaleFactor(), gxPlaylistEditorGlass::kScales[c.index]);
        EXPECT_FLOAT_EQ(e.editor->DataSource()->Scale(), gxPlaylistEditorGlass::kScales[c.index]);
    }
    Editor e({5000});
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(e.editor->HandleCommand("playlist_grow_up"));
    EXPECT_FLOAT_EQ(e.editor->Playlist().GetEditorScaleFactor(), 2.0f);
    for (int i = 0; i < 6; ++i)
        e.editor->HandleCommand("playlist_grow_down");
    EXPECT_FLOAT_EQ(e.editor->Playlist().GetEditorScaleFactor(), 0.25f);
    EXPECT_FLOAT_EQ(e.editor->DataSource()->Scale(), 0.25f);
}

TEST(gxPlaylistEditorGlass, TheRunningTimeAndTheTransition) {
    {
        Editor e({10000, 20000});
        EXPECT_STREQ(e.g.View("playlist_timecode")->AsCString(z4CC("titl"), ""), "00:00:30");
    }
    {
        Editor e({10000, 0});
        EXPECT_STREQ(e.g.View("playlist_timecode")->AsCString(z4CC("titl"), ""), "--:--:--");
    }
    // The transition popup lists the main window's transitions but its last two.
    GlassRig g(HALVANE_BINARY_DIR);
    Rig& r = *g.rig;
    gxmState state;
    r.doc->GetGxmState(state);
    gxmState::Transition popups;
    ASSERT_EQ(state.GetTransition(popups), 0);
    ASSERT_EQ(popups.Popup_SetMenu(0, transition_menu()), 0);
    const int pl = r.playlist(kEditorLayer);
    gxPlaylistShot(*r.doc, &r.actions(), pl).SetPlaylistGlobalTransitionUID("-- SMOOTH --");
    auto* editor = new TestEditor(*r.basket, pl, kgxMasterLayerNormal, nullptr);
    ASSERT_EQ(editor->TransitionMenu().ChildCount(), 3);
    ASSERT_TRUE(g.Open("playlist_editor_gui.xml", "playlist_editor_gui", editor));
    EXPECT_EQ(g.View("playlist_transition")->AsInt32(z4CC("sele"), -1), 1);
    EXPECT_STREQ(g.View("playlist_transition")->AsCString(z4CC("titl"), ""), "-- SMOOTH --");
    ASSERT_TRUE(g.Pick("playlist_transition", ""));
    zString stored;
    editor->Playlist().GetPlaylistGlobalTransitionUID(stored);
    EXPECT_STREQ(stored.Str(), "-- CUT --") << "the first item was picked";
}

TEST(gxPlaylistEditorGlass, CompletionChoicesAndTheirFallback) {
    Editor e({4000, 4000});
    Rig& r = e.rig();
    const int other = r.shot(kEditorLayer, 3000);
    const int elsewhere = r.shot(kBeMasterLayerTitle, 3000);
    e.editor->choice = "cmd_playlist_loop_shot_" + std::to_string(other);
    e.editor->CompletionMenu();
    gxPlaylistShot& p = e.editor->Playlist();
    EXPECT_EQ(p.GetComletionBehavior(), gxPlaylistShot::kTransitionAway);
    EXPECT_EQ(p.GetTrasitionToShot(), other);
    EXPECT_STREQ(e.g.View("playlist_loop")->AsCString(z4CC("icon"), ""), "playlist_shot_btn");
    // The menu offered the layer's shots, not the playlist itself nor other layers' shots.
    bool offered = false, offeredElsewhere = false, offeredPlaylist = false;
    for (int i = 0; i < e.editor->shown.ChildCount(); ++i) {
        const std::string command = e.editor->shown.Child(i)->AsCString(z4CC("cmd."), "");
        offered = offered || command == "cmd_playlist_loop_shot_" + std::to_string(other);
        offeredElsewhere = offeredElsewhere || command == "cmd_playlist_loop_shot_" + std::to_string(elsewhere);
        offeredPlaylist = offeredPlaylist || command == "cmd_playlist_loop_shot_" + std::to_string(e.pl);
    }
    EXPECT_TRUE(offered);
    EXPECT_FALSE(offeredElsewhere);
    EXPECT_FALSE(offeredPlaylist);

    const struct Case {
        const char* command;
        int behavior, action;
        const char* icon;
    } cases[] = {
        {"cmd_playlist_previous_live", 2, 1, "playlist_prev_live_btn"},
        {"cmd_playlist_preview_live", 2, 2, "playlist_preview_btn"},
        {"cmd_playlist_hold", 1, -2, "playlist_hold_btn"},
        {"cmd_playlist_loop", 0, -2, "playlist_loop_btn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(e.editor->HandleCommand(c.command));
        EXPECT_EQ(p.GetComletionBehavior(), c.behavior);
        if (c.action != -2) {
            EXPECT_EQ(p.GetTransitionAction(), c.action);
        }
        EXPECT_STREQ(e.g.View("playlist_loop")->AsCString(z4CC("icon"), ""), c.icon);
    }

    // The chosen shot deleted: the next menu falls back to looping.
    e.editor->choice = "cmd_playlist_loop_shot_" + std::to_string(other);
    e.editor->CompletionMenu();
    ASSERT_EQ(r.doc->RemoveShotByID(other), 0);
    e.editor->choice = "";
    e.editor->CompletionMenu();
    EXPECT_EQ(p.GetComletionBehavior(), gxPlaylistShot::kLoop);
}

TEST(gxPlaylistEditorGlass, SteppingAndDeletingFollowWhetherThePlaylistIsLive) {
    Editor e({4000, 4000, 4000});
    Rig& r = e.rig();
    gxPlaylistShot& p = e.editor->Playlist();
    EXPECT_TRUE(e.editor->HandleCommand("cmd_playlist_next"));
    EXPECT_EQ(r.live(kEditorLayer), 0) << "not live: nothing steps";
    r.goLive(e.members[0], 2);
    EXPECT_TRUE(e.editor->HandleCommand("cmd_playlist_next"));
    EXPECT_EQ(r.live(kEditorLayer), e.members[1]);
    r.render(10 * kSecond);
    EXPECT_TRUE(e.editor->HandleCommand("cmd_playlist_previous"));
    EXPECT_EQ(r.live(kEditorLayer), e.members[0]);
    r.render(20 * kSecond);
    e.editor->SetLastTouchedShot(e.members[2]);
    EXPECT_TRUE(e.editor->HandleCommand("cmd_shot_set_live"));
    EXPECT_EQ(r.live(kEditorLayer), e.members[2]);

    // The live shot of a live playlist is not deleted; another one is.
    EXPECT_TRUE(e.editor->HandleCommand("cmd_shot_delete_touched"));
    EXPECT_EQ(e.editor->deleteAlerts, 1);
    EXPECT_EQ(p.AssetCount(), 3);
    e.editor->SetLastTouchedShot(e.members[1]);
    EXPECT_TRUE(e.editor->HandleCommand("cmd_shot_delete_touched"));
    EXPECT_EQ(e.editor->deleteAlerts, 1);
    EXPECT_EQ(p.AssetCount(), 2);

    EXPECT_TRUE(e.editor->HandleCommand("cmd_shot_set_duration"));
    EXPECT_EQ(e.editor->durationDialogs, std::vector<int>{e.members[1]});
    EXPECT_FALSE(e.editor->HandleCommand("cmd_not_ours"));

    // A shot's context menu gains the duration and take-live items; the
    // duration item is dimmed while no shot is selected.
    zRecord menu;
    eMenuRecord items(menu);
    items.Item_Add("Edit", false, "cmd_shot_edit", nullptr, zRecord::kAppend); // the shot glass's
    gxPlaylistEditorGlass::AppendShotMenuItems(menu);
    ASSERT_EQ(items.ItemCount(), 4);
    EXPECT_STREQ(items.Item_Title(1), "---");
    EXPECT_STREQ(items.Item_Command(2), "cmd_shot_set_duration");
    EXPECT_STREQ(items.Item_Command(3), "cmd_shot_set_live");
    zRecord item;
    e.editor->Menu_RebuildItem(item, nullptr, "cmd_shot_set_duration");
    EXPECT_TRUE(eMenuRecord(item).IsDimmed());
    e.editor->DataSource()->Select_Row(0, true);
    e.editor->Menu_RebuildItem(item, nullptr, "cmd_shot_set_duration");
    EXPECT_FALSE(eMenuRecord(item).IsDimmed());
    e.editor->Menu_RebuildItem(item, nullptr, "cmd_shot_set_live");
    EXPECT_FALSE(eMenuRecord(item).IsDimmed());
}

TEST(gxPlaylistEditorGlass, MembersAreReorderedThroughTheGrid) {
    Editor e({4000, 4000, 4000});
    gxPlaylistDataSource& grid = *e.editor->DataSource();
    ASSERT_EQ(grid.RowCount(), 3);
    zRecord* drag = nullptr;
    clPicture* image = nullptr;
    zPoint offset;
    grid.SelectDrag_Row(0);
    ASSERT_EQ(grid.Drag_Begin(0, zPoint(0, 0), offset, drag, image), 0);
    e_drag_action action = e_drag_none;
    grid.Drag_Drop(0, *drag, action, zPoint(0, 0), 0, 3);
    grid.Drag_End(0, drag, image, action);
    gxPlaylistShot& p = e.editor->Playlist();
    const std::vector<int> order{p.GetAssetAtIndex(0), p.GetAssetAtIndex(1), p.GetAssetAtIndex(2)};
    const std::vector<int> expected{e.members[1], e.members[2], e.members[0]};
    EXPECT_EQ(order, expected) << "the first shot moved to the end";
}

TEST(gxPlaylistEditorGlass, TheDurationAnswerAndTheWindowsInformation) {
    Editor e({60000});
    Rig& r = e.rig();
    const struct Case {
        bool ok;
        unsigned long long result;
        long long stored;
    } cases[] = {
        {true, 90 * 1000000ull, 90 * kSecond},
        {true, 90 * 1000000ull + 400000, 90 * kSecond}, // the same whole seconds: nothing written
        {false, 30 * 1000000ull, 90 * kSecond},
        {true, 0, 90 * kSecond},
    };
    for (const Case& c : cases) {
        zRecord answer;
        answer.SetBool("playlist_duration_ok", c.ok);
        answer.SetInt32("playlist_duration_assetID", e.members[0]);
        answer.SetUInt64("playlist_duration_results", c.result);
        e.editor->WindowModalCustom_Response(static_cast<int>(gxPlaylistDurationDialogGlass::kRequest), answer);
        EXPECT_EQ(static_cast<long long>(r.info(e.members[0]).AsUInt64(kMoDuration, 0)), c.stored);
    }
    EXPECT_STREQ(e.g.View("playlist_timecode")->AsCString(z4CC("titl"), ""), "00:01:30");

    zRecord info;
    e.editor->GetWindowInformation(info);
    EXPECT_EQ(info.AsInt32(z4CC("winC"), 0), static_cast<int>(gxPlaylistEditorGlass::kWindowClass));
    EXPECT_STREQ(info.AsCString(zRecord::kXMLTagID, ""), "gxPlaylistEditor");
    EXPECT_STREQ(info.AsCString(z4CC("asID"), ""), e.editor->Playlist().UniqueID());
    EXPECT_EQ(std::string(info.AsCString(z4CC("wUid"), "")),
              std::to_string(r.basket->BasketID()) + ":" + e.editor->Playlist().UniqueID());

    // The playlist deleted from elsewhere closes the editor.
    orimapp_test::Log().clear();
    ASSERT_EQ(gxShotUtils::DeletePlaylistShot(*r.doc, &r.actions(), e.pl, false), 0);
    e.editor->handle_Default(z4CC("Rdel"), nullptr, nullptr, nullptr);
    e.g.wm->Drain();
    bool closed = !e.g.WindowOpen();
    for (const std::string& line : orimapp_test::Log())
        closed = closed || line.find("cmd_close") != std::string::npos;
    EXPECT_TRUE(closed);
}

TEST(gxPlaylistDurationDialogGlass, FieldsShowTheDurationAndTheAnswerIsInMicroseconds) {
    const struct Shown {
        long long seconds;
        const char *h, *m, *s;
    } shown[] = {{3725, "01", "02", "05"}, {45, "--", "--", "45"}, {0, "--", "--", "--"}, {600, "--", "10", "00"}};
    for (const Shown& c : shown) {
        SCOPED_TRACE(c.seconds);
        GlassRig g(HALVANE_BINARY_DIR);
        const int shot = g.rig->shot(kEditorLayer, 1000);
        g.rig->setDuration(shot, c.seconds * kSecond);
        auto* dialog = new gxPlaylistDurationDialogGlass(*g.rig->basket, 0, shot);
        ASSERT_TRUE(g.Open("playlist_duration_gui.xml", "gui_request", dialog));
        EXPECT_EQ(g.Text("playlist_duration_hour"), c.h);
        EXPECT_EQ(g.Text("playlist_duration_minute"), c.m);
        EXPECT_EQ(g.Text("playlist_duration_second"), c.s);
        if (std::string(c.h) == "--") {
            dialog->FieldFocused("playlist_duration_hour");
            EXPECT_EQ(g.Text("playlist_duration_hour"), "") << "emptied for typing";
        }
    }

    const struct Entered {
        const char *h, *m, *s;
        bool answered;
        unsigned long long micro;
    } entered[] = {
        {"0", "1", "30", true, 90000000ull},
        {"--", "--", "45", true, 45000000ull},
        {"2", "0", "0", true, 7200000000ull},
        {"0", "-1", "30", false, 0},
    };
    for (const Entered& c : entered) {
        SCOPED_TRACE(std::string(c.h) + ":" + c.m + ":" + c.s);
        GlassRig g(HALVANE_BINARY_DIR);
        const int shot = g.rig->shot(kEditorLayer, 1000);
        struct Counting : gxPlaylistDurationDialogGlass {
            using gxPlaylistDurationDialogGlass::gxPlaylistDurationDialogGlass;
            int alerts = 0;
            void invalid_alert() override { ++alerts; }
        };
        auto* dialog = new Counting(*g.rig->basket, 0, shot);
        ASSERT_TRUE(g.Open("playlist_duration_gui.xml", "gui_request", dialog));
        g.SetText("playlist_duration_hour", c.h);
        g.SetText("playlist_duration_minute", c.m);
        g.SetText("playlist_duration_second", c.s);
        EXPECT_TRUE(dialog->HandleCommand("cmd_ok"));
        std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->AsBool("playlist_duration_ok", false));
        EXPECT_EQ(result->AsInt32("playlist_duration_assetID", 0), shot);
        EXPECT_EQ(result->ExistsName("playlist_duration_results"), c.answered);
        EXPECT_EQ(result->AsUInt64("playlist_duration_results", 0), c.micro);
        EXPECT_EQ(dialog->alerts, c.answered ? 0 : 1);
    }
}

TEST(gxPlaylistDurationDialogGlass, CancellingAndResettingTheDuration) {
    GlassRig g(HALVANE_BINARY_DIR);
    const int shot = g.rig->shot(kEditorLayer, 12000);
    g.rig->setDuration(shot, 95 * kSecond);
    struct Agreeing : gxPlaylistDurationDialogGlass {
        using gxPlaylistDurationDialogGlass::gxPlaylistDurationDialogGlass;
        bool answer = true;
        bool confirm_reset() override { return answer; }
    };
    auto* dialog = new Agreeing(*g.rig->basket, 0, shot);
    ASSERT_TRUE(g.Open("playlist_duration_gui.xml", "gui_request", dialog));
    EXPECT_EQ(g.Text("playlist_duration_minute"), "01");
    dialog->answer = false;
    EXPECT_TRUE(dialog->HandleCommand("cmd_playlist_reset_duration"));
    EXPECT_TRUE(g.rig->info(shot).ExistsID(kMoDuration));
    dialog->answer = true;
    EXPECT_TRUE(dialog->HandleCommand("cmd_playlist_reset_duration"));
    EXPECT_FALSE(g.rig->info(shot).ExistsID(kMoDuration));
    EXPECT_EQ(g.Text("playlist_duration_second"), "12") << "the clip's own length again";
    EXPECT_TRUE(dialog->HandleCommand("cmd_cancel"));
    std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
    EXPECT_FALSE(result->AsBool("playlist_duration_ok", true));
    EXPECT_FALSE(result->ExistsName("playlist_duration_results"));
    EXPECT_FALSE(dialog->DialogStopsApplicationClose());
}

// The shot menus' commands change the last touched shot of the playlist: a sound file chosen for
// it plays in it.
TEST(gxPlaylistEditorGlass, TheChangeCommandsWorkOnTheLastTouchedShot) {
    Editor e({5000, 6000}, -1, true);
    Rig& r = e.rig();
    assets_test::RendererRecipe sound;
    sound.kind = kMoAudio;
    r.factory.mold->Set("/clips/voice.wav", assets_test::SourceRecipe{{sound}, 0});
    int voice = 0;
    ASSERT_EQ(r.assets().AddAsset(assets_test::Describe("file", "/clips/voice.wav", "voice.wav"), &voice, nullptr,
                                  false),
              0);
    const auto plays = [&](int shotAsset, int asset) {
        bShot shot;
        EXPECT_EQ(bShotUtils::GetShotForShotAssetID(r.show(), shotAsset, shot), 0);
        for (int i = 0; i < shot.LayerCount(); ++i) {
            bShot::Layer layer;
            bShot::Channel channel;
            if (shot.LayerByIndex(layer, i) == 0 && layer.ChannelA(channel, false) == 0 && channel.AssetID() == asset)
                return true;
        }
        return false;
    };
    const std::string command = "cmd_chg_audio_asset_" + std::to_string(voice);
    EXPECT_TRUE(e.editor->HandleCommand(command.c_str()));
    EXPECT_FALSE(plays(e.members[0], voice) || plays(e.members[1], voice)) << "no shot touched yet";
    e.editor->SetLastTouchedShot(e.members[1]);
    EXPECT_TRUE(e.editor->HandleCommand(command.c_str()));
    EXPECT_TRUE(plays(e.members[1], voice));
    EXPECT_FALSE(plays(e.members[0], voice));
    // Malformed numbers change nothing and are still this editor's.
    for (const char* bad : {"cmd_chg_audio_asset_", "cmd_chg_audio_asset_7x", "cmd_chg_pict_asset_1", "cmd_chg_tmpl_"})
        EXPECT_TRUE(e.editor->HandleCommand(bad)) << bad;
}

// The "+" cell after the last shot pops up the main window's add-shot menu; a shot added from it
// joins this playlist, not the main window's bin.
TEST(gxPlaylistEditorGlass, TheBinButtonsMenuAddsShotsToThePlaylist) {
    Editor e({5000}, -1, true);
    auto* button = dynamic_cast<PopupView*>(e.g.View("playlist_bin_button"));
    ASSERT_NE(button, nullptr) << "the grid holds the bin button";
    EXPECT_EQ(e.editor->DataSource()->WidgetForRow(e.editor->DataSource()->RowCount() - 1), button);
    std::vector<std::string> commands;
    const auto pop = [&] {
        e.g.sash->LockWrite();
        button->TouchVariable(z4CC("cmd."), false);
        e.g.sash->UnlockWrite();
        e.g.wm->Drain();
        commands.clear();
        eMenuRecord items(button->shown);
        for (int i = 0; i < items.ItemCount(); ++i)
            commands.push_back(items.Item_Command(i));
    };
    pop();
    EXPECT_EQ(button->popups, 1) << "the button's command pops the menu up";
    const auto empty = std::find(commands.begin(), commands.end(), "cmd_add_empty_shot");
    ASSERT_NE(empty, commands.end());
    button->choice = int(empty - commands.begin());
    pop();
    button->choice = -1;
    gxPlaylistShot& playlist = e.editor->Playlist();
    ASSERT_EQ(playlist.AssetCount(), 2) << "the new shot joined the playlist";
    const int added = playlist.GetAssetAtIndex(1);
    EXPECT_NE(added, e.members[0]);
    bShot shot;
    EXPECT_EQ(bShotUtils::GetShotForShotAssetID(e.rig().show(), added, shot), 0);
    // A file chosen in the panel the menu's "video file" item opens becomes a shot of the playlist.
    assets_test::RendererRecipe clip;
    clip.kind = kMoVideo;
    clip.duration = 4000;
    e.rig().factory.mold->Set("/clips/picked.mov", assets_test::SourceRecipe{{clip}, 0});
    EXPECT_TRUE(e.editor->HandleCommand("cmd_add_video_shot"));
    zRecord reply;
    eFilePanelRecord::SetWhat(reply, z4CC("+vid"));
    eFilePanelRecord::SetType(reply, eFilePanelRecord::kOpen);
    eFilePanelRecord::AppendFile(reply, "/clips/picked.mov");
    EXPECT_TRUE(e.editor->handle_Default(z4CC("+vid"), &reply, nullptr, nullptr));
    EXPECT_EQ(playlist.AssetCount(), 3) << "the picked file's shot joined the playlist";
    // Shots made afterwards by the main window go to its own bins again.
    EXPECT_TRUE(e.main->HandleCommand("cmd_add_empty_shot"));
    EXPECT_EQ(playlist.AssetCount(), 3);
}

