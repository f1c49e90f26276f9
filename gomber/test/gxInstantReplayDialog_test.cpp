// The instant replay dialog built from its description over a document:
// what it shows of a settings record, what the operator's choices store,
// the estimates that follow them, the shot popups (layers, playlists,
// template shots and their channels) and the answer it gives.
#include "gxPlaylistGlassRig.h"

#include "eMenuRecord.h"
#include "gxInstantReplayDialog.h"

using namespace playlist_test;

namespace {

constexpr unsigned kText = z4CC("text");

zRecord settings_with(std::initializer_list<std::pair<const char*, long long>> numbers) {
    zRecord s;
    s.SetCString("replay_quality", "standard");
    s.SetBool("replay_limit_record_duration", true);
    for (const auto& n : numbers)
        s.SetInt64(n.first, n.second);
    return s;
}

// A template shot whose layers carry the given template tags (0: none).
int template_shot(Rig& r, std::initializer_list<int> tags) {
    const int shot = r.shot(kBeMasterLayerNormal, 2000);
    bShot view;
    EXPECT_EQ(bShotUtils::GetShotForShotAssetID(r.show(), shot, view), 0);
    bool first = true;
    for (int tag : tags) {
        bShot::Layer layer;
        if (first) {
            EXPECT_EQ(view.LayerByIndex(layer, 0), 0);
            first = false;
        } else {
            EXPECT_EQ(view.CreateLayer(layer), 0);
            bShot::Channel channel;
            EXPECT_EQ(layer.ChannelA(channel, true), 0);
        }
        layer.SetTemplateTag(tag);
    }
    return shot;
}

struct Dialog {
    explicit Dialog(const zRecord& settings, int displayRate = 30) : g(HALVANE_BINARY_DIR) {
        g.rig->media.ChangeDisplayRate(displayRate);
        made = settings_copy(settings);
    }
    zRecord* made = nullptr;
    static zRecord* settings_copy(const zRecord& s) {
        auto* copy = new zRecord;
        copy->Copy(s, true, false);
        return copy;
    }
    gxInstantReplayDialog* open() {
        dialog = new gxInstantReplayDialog(*g.rig->basket, 0, *made);
        delete made;
        made = nullptr;
        EXPECT_TRUE(g.Open("instant_replay_dialog.xml", "instant_replay", dialog));
        return dialog;
    }
    GlassRig g;
    gxInstantReplayDialog* dialog = nullptr;
};

} // namespace

TEST(gxInstantReplayDialog, TheRecordingLimitIsStoredInMillisecondsOfTheChosenUnit) {
    const struct Case {
        const char* unit;
        const char* field;
        unsigned long long stored;
    } cases[] = {
        {"cmd_replay_unit_minutes", "0", 60000},
        {"cmd_replay_unit_minutes", "", 60000},
        {"cmd_replay_unit_seconds", "90", 90000},
        {"cmd_replay_unit_hours", "1000", 3600000000ull},
        {"cmd_replay_unit_seconds", "-5", 1000},
    };
    Dialog d(settings_with({{"replay_max_record_duration", 120000}, {"replaydialog_record_unit", 1}}));
    gxInstantReplayDialog* dialog = d.open();
    EXPECT_EQ(d.g.Text("record_duration_limit"), "2") << "two minutes";
    EXPECT_EQ(d.g.Chosen("record_duration_units"), "cmd_replay_unit_minutes");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + c.field);
        ASSERT_TRUE(d.g.Pick("record_duration_units", c.unit));
        d.g.Change("record_duration_limit", kText, c.field);
        EXPECT_EQ(dialog->Settings().AsUInt64("replay_max_record_duration", 0), c.stored);
    }
}

TEST(gxInstantReplayDialog, EstimatesFollowQualityLimitAndCanvas) {
    Dialog d(settings_with({{"replay_max_record_duration", 600000}, {"replaydialog_record_unit", 1}}), 25);
    d.g.rig->doc->SetCustomAspectRatio(1920, 1080);
    d.g.rig->doc->SetAspectRatioType(z4CC("CUST"));
    gxInstantReplayDialog* dialog = d.open();
    EXPECT_NEAR(dialog->WriteRate(), 95.59f, 0.01f) << "25 x 1.844 x 2,073,600 / 1,000,000";
    EXPECT_TRUE(d.g.View("video_quality_standard")->AsBool(z4CC("valu"), false));
    EXPECT_FALSE(d.g.View("video_quality_high")->AsBool(z4CC("valu"), true));

    d.g.Check("video_quality_standard", false);
    d.g.Check("video_quality_high", true);
    EXPECT_STREQ(dialog->Settings().AsCString("replay_quality", ""), "high");
    EXPECT_NEAR(dialog->WriteRate(), 25 * 2.64 * 2073600 / 1e6, 0.01);
    const std::string limited = d.g.View("storage_required")->AsCString(z4CC("titl"), "");
    d.g.Check("record_duration_limited", false);
    d.g.Check("record_duration_unlimited", true);
    EXPECT_FALSE(dialog->Settings().AsBool("replay_limit_record_duration", true));
    const std::string unlimited = d.g.View("storage_required")->AsCString(z4CC("titl"), "");
    EXPECT_NE(limited, unlimited) << "ten minutes against an hour of recording";
}

TEST(gxInstantReplayDialog, ReplayShotsGoToALayerOrAPlaylist) {
    for (bool withPlaylist : {false, true}) {
        SCOPED_TRACE(withPlaylist ? "a playlist in the document" : "no playlist");
        Dialog d(settings_with({{"replay_create_in_layer", 3}}));
        int playlist = 0;
        if (withPlaylist) playlist = d.g.rig->playlist(kBeMasterLayerNormal);
        gxInstantReplayDialog* dialog = d.open();
        const zRecord& places = dialog->Items("create_replay_in");
        ASSERT_EQ(places.ChildCount(), withPlaylist ? 7 : 5) << "five layers, then a separator and the playlists";
        EXPECT_EQ(d.g.Chosen("create_replay_in"), "cmd_create_in_layer_3");
        if (!withPlaylist) continue;
        const std::string command = "cmd_create_in_playlist_" + std::to_string(playlist);
        ASSERT_TRUE(d.g.Pick("create_replay_in", command.c_str()));
        const zRecord& stored = dialog->Settings();
        EXPECT_EQ(stored.AsUInt32("replay_create_in_layer", 9), 0u);
        EXPECT_STREQ(stored.AsCString("replay_create_in_playlist", ""),
                     bAssetAccessorRO(&d.g.rig->info(playlist)).UniqueID());
        ASSERT_TRUE(d.g.Pick("create_replay_in", "cmd_create_in_layer_5"));
        EXPECT_EQ(dialog->Settings().AsUInt32("replay_create_in_layer", 0), 5u);
        EXPECT_FALSE(dialog->Settings().ExistsName("replay_create_in_playlist"));
    }
}

TEST(gxInstantReplayDialog, TemplateShotsOfferTheirTaggedChannels) {
    Dialog d(settings_with({}));
    Rig& r = *d.g.rig;
    const int tagged = template_shot(r, {1, 3});
    const int untagged = template_shot(r, {0});
    gxInstantReplayDialog* dialog = d.open();
    const zRecord& templates = dialog->Items("replay_shot_template");
    bool offered = false, offeredUntagged = false;
    for (int i = 0; i < templates.ChildCount(); ++i) {
        const std::string command = templates.Child(i)->AsCString(z4CC("cmd."), "");
        offered = offered || command == "cmd_replay_template_" + std::to_string(tagged);
        offeredUntagged = offeredUntagged || command == "cmd_replay_template_" + std::to_string(untagged);
    }
    EXPECT_TRUE(offered);
    EXPECT_FALSE(offeredUntagged) << "only shots with a tagged channel are templates";
    EXPECT_EQ(dialog->Items("replay_template_channel").ChildCount(), 0);

    ASSERT_TRUE(d.g.Pick("replay_shot_template", ("cmd_replay_template_" + std::to_string(tagged)).c_str()));
    EXPECT_TRUE(dialog->Settings().AsBool("replay_create_from_template", false));
    EXPECT_STREQ(dialog->Settings().AsCString("replay_shot_template_asset_id", ""),
                 bAssetAccessorRO(&r.info(tagged)).UniqueID());
    const zRecord& channels = dialog->Items("replay_template_channel");
    ASSERT_EQ(channels.ChildCount(), 2) << "channel A and channel C";
    EXPECT_STREQ(channels.Child(1)->AsCString(z4CC("cmd."), ""), "cmd_replay_template_channel_3");
    EXPECT_EQ(dialog->Settings().AsInt32("replay_shot_channel", 0), 1);
    ASSERT_TRUE(d.g.Pick("replay_template_channel", "cmd_replay_template_channel_3"));
    EXPECT_EQ(dialog->Settings().AsInt32("replay_shot_channel", 0), 3);

    ASSERT_TRUE(d.g.Pick("replay_shot_template", "cmd_replay_template_0"));
    EXPECT_FALSE(dialog->Settings().ExistsName("replay_shot_template_asset_id"));
    EXPECT_FALSE(dialog->Settings().AsBool("replay_create_from_template", true));
    EXPECT_EQ(dialog->Settings().AsInt32("replay_shot_channel", 9), 0);
    EXPECT_EQ(dialog->Items("replay_template_channel").ChildCount(), 0);
}

TEST(gxInstantReplayDialog, ActivationAndDeletionChoices) {
    const struct Case {
        const char* activation;
        const char* deletion;
        bool onRecord, onBroadcast, prompt, keep;
    } cases[] = {
        {"cmd_replay_activation_record", "cmd_replay_delete_prompt", true, false, true, true},
        {"cmd_replay_activation_broadcast", "cmd_replay_delete_keep", false, true, false, true},
        {"cmd_replay_activation_manual", "cmd_replay_delete_delete", false, false, false, false},
    };
    Dialog d(settings_with({}));
    gxInstantReplayDialog* dialog = d.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.activation) + " " + c.deletion);
        ASSERT_TRUE(d.g.Pick("activate_replay_action", c.activation));
        ASSERT_TRUE(d.g.Pick("replay_delete_action", c.deletion));
        const zRecord& s = dialog->Settings();
        EXPECT_EQ(s.AsBool("replay_activate_on_record", !c.onRecord), c.onRecord);
        EXPECT_EQ(s.AsBool("replay_activate_on_broadcast", !c.onBroadcast), c.onBroadcast);
        EXPECT_EQ(s.AsBool("replay_prompt_delete_shot", !c.prompt), c.prompt);
        EXPECT_EQ(s.AsBool("replay_keep_record_on_delete_shot", !c.keep), c.keep);
    }
}

TEST(gxInstantReplayDialog, TheAnswerCarriesTheSettingsUnlessCancelled) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "confirmed");
        Dialog d(settings_with({{"replay_shot_default_duration", 30}}));
        gxInstantReplayDialog* dialog = d.open();
        EXPECT_EQ(d.g.Text("default_replay_duration"), "30");
        d.g.SetText("default_replay_duration", "0");
        d.g.SetText("replay_folder", "/srv/replays");
        EXPECT_TRUE(dialog->HandleCommand(cancel ? "cmd_cancel" : "cmd_ok"));
        EXPECT_FALSE(dialog->HandleCommand("cmd_unknown"));
        std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->AsInt32(z4CC("bttn"), 0), cancel ? 2 : 1);
        ASSERT_EQ(result->ChildCount(), cancel ? 0 : 1);
        if (!cancel) {
            const zRecord& answer = *result->Child(0);
            EXPECT_EQ(answer.AsInt32("replay_shot_default_duration", 0), 1) << "raised to one second";
            EXPECT_STREQ(answer.AsCString("replay_record_folder", ""), "/srv/replays");
        }
        EXPECT_FALSE(d.g.WindowOpen());
    }
}

// While the dialog is the active window, the menu items whose command names
// replay are dimmed (a second set-up would edit the same settings); nothing
// else is, and nothing once another window is in front.
TEST(gxInstantReplayDialog, ReplayMenuItemsAreDimmedWhileTheDialogIsInFront) {
    Dialog d(settings_with({}));
    gxInstantReplayDialog* dialog = d.open();
    const struct {
        const char* command;
        bool active;
        bool dimmed;
    } cases[] = {
        {"cmd_replay_settings", true, true},
        {"cmd_create_replay_shot", true, true},
        {"cmd_save", true, false},
        {"cmd_replay_settings", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.active ? " in front" : " behind"));
        d.g.sash->Activate(c.active);
        zRecord item;
        // Items are rebuilt with their menu's name and their command.
        dialog->Menu_RebuildItem(item, "replay_menu", c.command);
        EXPECT_EQ(eMenuRecord(item).IsDimmed(false), c.dimmed);
    }
}
