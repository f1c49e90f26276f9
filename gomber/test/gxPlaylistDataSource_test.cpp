// The playlist grid over a real playlist: rows with the button cell, the
// member states behind the lights and the audio mark, duration badges drawn
// once and again only when they must, and drops that add files and shots
// where they land or move cells to reorder the playlist.
#include "gxPlaylistGlassRig.h"

#include "bAssetFilter.h"
#include "eDragRecord.h"
#include "gxPlaylistDataSource.h"

using namespace playlist_test;

namespace {

constexpr int kGridLayer = kBeMasterLayerNormal;

struct Grid {
    explicit Grid(int members) : g(HALVANE_BINARY_DIR) {
        pl = rig().playlist(kGridLayer);
        view = new gxPlaylistShot(*rig().doc, &rig().actions(), pl);
        for (int i = 0; i < members; ++i) {
            shots.push_back(rig().shot(kGridLayer, 10000 + 1000 * i));
            EXPECT_EQ(view->AddShotAssetToPlaylist(shots.back()), 0);
        }
        source = new gxPlaylistDataSource(*rig().basket, *view, nullptr);
        source->SetFilter(view->GetFilter());
        source->SetCanReorder(true);
        source->EnableDragDrop(true);
    }
    ~Grid() {
        delete source;
        delete view;
    }
    Rig& rig() { return *g.rig; }
    std::vector<int> order() {
        std::vector<int> out;
        for (int i = 0; i < view->AssetCount(); ++i)
            out.push_back(view->GetAssetAtIndex(i));
        return out;
    }
    int state(int asset) { return rig().info(asset).AsInt32("gxm_state", 0); }

    GlassRig g;
    int pl = 0;
    gxPlaylistShot* view = nullptr;
    gxPlaylistDataSource* source = nullptr;
    std::vector<int> shots;
};

} // namespace

TEST(gxPlaylistDataSource, TheButtonCellIsOneMoreRowThatIsNeverSelected) {
    Grid grid(3);
    gxPlaylistDataSource& s = *grid.source;
    EXPECT_EQ(s.RowCount(), 3);
    EXPECT_EQ(s.WidgetForRow(3), nullptr);
    eView button(nullptr);
    s.SetWidget(&button);
    EXPECT_EQ(s.RowCount(), 4);
    EXPECT_TRUE(s.IsRowWidget(3));
    EXPECT_FALSE(s.IsRowWidget(2));
    EXPECT_EQ(s.WidgetForRow(3), &button);
    EXPECT_EQ(s.WidgetForRow(1), nullptr);
    s.Select_Row(3, true);
    EXPECT_EQ(s.SelectedRow(), -1);
    s.Select_Row(1, true);
    EXPECT_EQ(s.SelectedRow(), 1);
    int asset = 0;
    EXPECT_EQ(s.GetSelectedAssetID(asset), 0);
    EXPECT_EQ(asset, grid.shots[1]);

    // No overlays on the button cell.
    s.Cursor_Set(3, 0);
    void* cookie = nullptr;
    for (unsigned cell : {gxPlaylistDataSource::kBadgeCell, gxPlaylistDataSource::kGearCell,
                          gxPlaylistDataSource::kFrameCell})
        EXPECT_EQ(s.Cursor_GetPictureBegin(cell, nullptr, &cookie), nullptr);
    s.Cursor_Set(0, 0);
    EXPECT_EQ(s.Cursor_GetInt32(gxPlaylistDataSource::kBadgeCell, 0), 1);
    EXPECT_EQ(s.Cursor_GetInt32(gxPlaylistDataSource::kGearCell, 0), 1);
    EXPECT_EQ(s.Cursor_GetInt32(z4CC("othr"), 42), 42);
    zRecord menu;
    EXPECT_EQ(s.Cursor_GetContextMenu(menu), 0);
    EXPECT_EQ(s.LastContextAsset(), grid.shots[0]);
}

TEST(gxPlaylistDataSource, LightsAndTheAudioMarkFollowTheMembersStates) {
    Grid grid(3);
    Rig& r = grid.rig();
    // A member with sound.
    const std::string url = "/clips/voice.wav";
    assets_test::RendererRecipe sound;
    sound.kind = kMoAudio;
    sound.duration = 4000;
    r.factory.mold->Set(url, assets_test::SourceRecipe{{sound}, 0});
    int file = 0, voice = 0;
    ASSERT_EQ(r.assets().AddAsset(assets_test::Describe("file", url.c_str(), "voice.wav"), &file, nullptr, false), 0);
    zRecord tracks;
    tracks.SetInt32(kMoAudioTracks, 1); // what the file's reader found
    ASSERT_EQ(r.assets().UpdateAssetInformation(file, tracks), 0);
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(file, r.assets(), r.show(), 0, kBeMasterLayerNormal, "voice",
                                                         &voice),
              0);
    ASSERT_EQ(grid.view->AddShotAssetToPlaylist(voice), 0);

    r.goLive(grid.shots[0], 2);
    bShot previewed;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show(), grid.shots[1], previewed), 0);
    ASSERT_EQ(r.doc->PreviewShow()->SetPreviewShot(previewed, kGridLayer), 0);
    grid.source->RefreshShotStateCache();

    const struct Case {
        int row;
        int state;
        gxPlaylistDataSource::Light light;
        int audio;
    } cases[] = {
        {0, gxPlaylistDataSource::kStateLive, gxPlaylistDataSource::kLiveLight, 0},
        {1, gxPlaylistDataSource::kStatePreview, gxPlaylistDataSource::kPreviewLight, 0},
        {2, 0, gxPlaylistDataSource::kNoLight, 0},
        {3, gxPlaylistDataSource::kStateAudio, gxPlaylistDataSource::kNoLight, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const int asset = grid.view->GetAssetAtIndex(c.row);
        EXPECT_EQ(grid.state(asset), c.state);
        EXPECT_EQ(grid.source->CalculateLedImage(c.row), c.light);
        grid.source->Cursor_Set(c.row, 0);
        EXPECT_EQ(grid.source->Cursor_GetInt32(gxPlaylistDataSource::kLightCell, -1), c.light ? 1 : 0);
        EXPECT_EQ(grid.source->Cursor_GetInt32(gxPlaylistDataSource::kAudioCell, -1), c.audio);
    }
    // The live member leaves the program: its light goes out at the next refresh.
    r.goLive(grid.shots[2], 2);
    grid.source->RefreshShotStateCache();
    EXPECT_EQ(grid.source->CalculateLedImage(0), gxPlaylistDataSource::kNoLight);
    EXPECT_EQ(grid.source->CalculateLedImage(2), gxPlaylistDataSource::kLiveLight);
}

TEST(gxPlaylistDataSource, BadgesShowTheDurationAndAreDrawnAgainOnlyWhenTheyMust) {
    const struct {
        long long duration;
        const char* text;
    } texts[] = {
        {90 * kSecond, "01:30"},        {3723 * kSecond, "01:02:03"}, {-1, "--:--:--"},
        {0, "00:00"},                   {3600 * kSecond, "01:00:00"}, {3599999999LL, "59:59"},
    };
    for (const auto& t : texts) {
        zString text;
        gxPlaylistDataSource::BadgeText(t.duration, text);
        EXPECT_STREQ(text.Str(), t.text) << t.duration;
    }

    Grid grid(2);
    gxPlaylistDataSource& s = *grid.source;
    s.SetScale(0.5f);
    ASSERT_NE(s.GenerateBadge(0, 0), nullptr);
    EXPECT_EQ(s.BadgesDrawn(), 1);
    s.GenerateBadge(0, 0);
    EXPECT_EQ(s.BadgesDrawn(), 1) << "drawn once";
    EXPECT_EQ(s.GenerateBadge(5, 0), nullptr) << "no asset, no badge";
    const struct Step {
        const char* what;
        std::function<void()> change;
        int drawn;
    } steps[] = {
        {"the icon scale crossed 0.6", [&] { s.SetScale(0.7f); }, 2},
        {"same side of 0.6", [&] { s.SetScale(0.8f); }, 2},
        {"a new duration", [&] { grid.rig().setDuration(grid.shots[0], 95 * kSecond); }, 3},
        {"the same duration again", [] {}, 3},
        {"a new drawing scale", [&] { s.Cursor_SetScaleFactor(2.0f); }, 4},
        {"back below 0.6", [&] { s.SetScale(0.5f); }, 5},
        {"at 0.6 the font is still the one below it", [&] { s.SetScale(0.6f); }, 5},
        {"from 0.6 to above it the font changes", [&] { s.SetScale(0.7f); }, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_NE(s.GenerateBadge(0, 0), nullptr);
        EXPECT_EQ(s.BadgesDrawn(), step.drawn);
    }

    // The badge is handed out as the cell's picture and stays with the grid.
    s.Cursor_Set(1, 0);
    void* cookie = nullptr;
    s.Cursor_GetPictureBegin(gxPlaylistDataSource::kBadgeCell, nullptr, &cookie);
    EXPECT_EQ(cookie, s.GenerateBadge(1, 0));
    s.Cursor_GetPictureEnd(cookie);
    EXPECT_EQ(s.GenerateBadge(1, 0), cookie);
}

TEST(gxPlaylistDataSource, DropsJoinThePlaylistWhereTheyLandAndDragsReorderIt) {
    Grid grid(4);
    Rig& r = grid.rig();
    gxPlaylistDataSource& s = *grid.source;
    // Three files dropped on row 1, in name order.
    zRecord files;
    for (const char* name : {"/drop/c.mov", "/drop/a.mov", "/drop/b.mov"}) {
        assets_test::RendererRecipe clip;
        clip.kind = kMoVideo;
        clip.duration = 3000;
        r.factory.mold->Set(name, assets_test::SourceRecipe{{clip}, 0});
        eDragRecord::AppendFile(files, name);
    }
    e_drag_action action = e_drag_none;
    EXPECT_EQ(s.Drag_Drop(0, files, action, zPoint(0, 0), 0, 1), 0);
    EXPECT_EQ(action, e_drag_copy);
    std::vector<int> order = grid.order();
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[0], grid.shots[0]);
    std::vector<std::string> names;
    for (int i = 1; i <= 3; ++i)
        names.push_back(bAssetAccessorRO(&r.info(order[i])).Name() ? bAssetAccessorRO(&r.info(order[i])).Name() : "");
    const std::vector<std::string> sorted{"a.mov", "b.mov", "c.mov"};
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(order[4], grid.shots[1]);
    EXPECT_EQ(bAssetAccessorRO(&r.info(order[1])).CreatedForLayer(), kGridLayer);

    // A shot of the bins dropped on row 0; a playlist or a member is refused.
    const int loose = r.shot(kBeMasterLayerTitle, 2000);
    zRecord shotDrag, sourceRecord;
    sourceRecord.SetInt32(kRoSourceID, loose);
    eDragRecord::SetRecord(shotDrag, sourceRecord);
    EXPECT_EQ(s.Drag_Drop(0, shotDrag, action, zPoint(0, 0), 0, 0), 0);
    order = grid.order();
    ASSERT_EQ(order.size(), 8u);
    EXPECT_EQ(order[0], loose);
    zRecord playlistDrag, playlistRecord;
    playlistRecord.SetInt32(kRoSourceID, r.playlist(kGridLayer));
    eDragRecord::SetRecord(playlistDrag, playlistRecord);
    s.Drag_Drop(0, playlistDrag, action, zPoint(0, 0), 0, 0);
    EXPECT_EQ(grid.view->AssetCount(), 8);

    // Dragging the last cell to the front.
    zRecord* dragRecord = nullptr;
    clPicture* image = nullptr;
    zPoint offset;
    s.SelectDrag_Row(7);
    ASSERT_EQ(s.Drag_Begin(0, zPoint(0, 0), offset, dragRecord, image), 0);
    ASSERT_NE(dragRecord, nullptr);
    const int moved = order[7];
    s.Drag_Drop(0, *dragRecord, action, zPoint(0, 0), 0, 0);
    s.Drag_End(0, dragRecord, image, action);
    order = grid.order();
    EXPECT_EQ(order[0], moved);
    EXPECT_EQ(order[1], loose);
    gxPlaylistShot again(*r.doc, &r.actions(), grid.pl);
    EXPECT_EQ(again.GetFirstAsset(), moved) << "the order is the playlist's";
}
