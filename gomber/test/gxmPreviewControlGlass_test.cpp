// The preview's media transport over a real document: the controls follow
// the media files of the shots in preview, one selected or all together,
// and the play button, the rate menu, the marks, the slider and the zoom
// drive the preview show's channels.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "eFlow.h"
#include "eMenuRecord.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eView.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxmPreviewControlGlass.h"
#include "moMediaIDs.h"
#include "moSystemClock.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace assets_test;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

namespace {

constexpr long long kSecond = 1000000;
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelMin = z4CC("sMIN");
constexpr unsigned kSelMax = z4CC("sMAX");
constexpr unsigned kRangeMin = z4CC("SMiN");
constexpr unsigned kRangeMax = z4CC("SMaX");
constexpr unsigned kTitle = z4CC("titl");

class PreviewBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gPreviewBootEnv = testing::AddGlobalTestEnvironment(new PreviewBootEnv);

class PreviewApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    int OpenDocumentWindow(gxBasket* basket) override {
        basket->SetWindowID(901);
        return 0;
    }
};

const char* const kControls = "<eFlow name='preview' direction='v'>"
                              "<eView name='gxm_preview_indicator'/>"
                              "<eFlow name='gxm_preview_control_group' direction='h'>"
                              "<eView name='gxm_preview_asset_selector'/>"
                              "<eView name='gxm_preview_media_slider'/>"
                              "<eView name='gxm_preview_media_play_btn'/>"
                              "<eView name='gxm_preview_slow_motion'/>"
                              "<eFlow name='gxm_preview_position_row' direction='h'>"
                              "<eView name='gxm_preview_media_position'/></eFlow>"
                              "<eView name='gxm_preview_audio_out_mute'/>"
                              "<eView name='gxm_preview_audio_out_muted_state'/>"
                              "</eFlow></eFlow>";

class gxmPreviewControlGlassTest : public testing::Test {
protected:
    void SetUp() override {
        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        document = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(document->Initialize(group, &rig.factory, nullptr), 0);
        group->Release();
        basket = new gxBasket(purse, media, document, app, app, nullptr);
        // The preview's clock runs, as it does while the window is open.
        ASSERT_EQ(media.PreviewClock()->StartTicking(0, "preview test clock", 4), 0);

        wm = std::make_unique<TestWindowManager>(&app, app.Purse());
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='420' height='80'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        ePhoenix store;
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("eView", eView::Factory);
        eView* top = nullptr;
        ASSERT_EQ(store.NewGUIFromXML(app.Purse(), kControls, &top), 0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        glass = new gxmPreviewControlGlass(*basket);
        window->EmbedGlass(glass);
        wm->Drain();
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        wm.reset();
        media.PreviewClock()->StopTicking();
        if (basket) basket->Release();
    }
    // A shot on the layer playing a clip of that many seconds.
    int clip(gx_master_layer layer, const std::string& path, long long seconds) {
        RendererRecipe recipe;
        recipe.duration = seconds * 1000; // timescale 1000
        rig.mold->Set(path, SourceRecipe{{recipe}, 0});
        int asset = 0;
        EXPECT_EQ(document->AddShotWithMedia(layer, path.c_str(), &asset), 0) << path;
        return asset;
    }
    void preview(int shotAsset, gx_master_layer layer) {
        bShot shot;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), shotAsset, shot), 0);
        ASSERT_EQ(document->PreviewShow()->SetPreviewShot(shot, gxDocument::DocLayerToTheaterLayer(layer)),
                  0);
        // What the preview's next render does: its renderers for the shot.
        document->PreviewShow()->ResolveAllLayerRenderers();
    }
    struct Media {
        long long position = -1, in = -1, out = -1, duration = -1;
        float speed = -1;
        bool playing = false;
    };
    Media channel(int shotAsset) {
        Media m;
        bShot shot;
        EXPECT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), shotAsset, shot), 0);
        EXPECT_EQ(bShotUtils::GetShotFileMediaAttributesByChannelIndex(nullptr, *document->PreviewShow(),
                                                                       shot, 1, &m.position, &m.in, &m.out,
                                                                       &m.duration, &m.speed, &m.playing),
                  0);
        return m;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    double Slider(unsigned id) { return View("gxm_preview_media_slider")->AsDouble(id, -1); }

    PreviewApp app;
    ePurse purse;
    FactoryRig rig;
    gxMediaSystem media{nullptr, nullptr, 0};
    gxDocument* document = nullptr;
    gxBasket* basket = nullptr;
    std::unique_ptr<TestWindowManager> wm;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    gxmPreviewControlGlass* glass = nullptr;
};

TEST_F(gxmPreviewControlGlassTest, OneMediumInPreviewIsSelectedAndShown) {
    glass->updatePreviewMediaControls(false, false);
    EXPECT_TRUE(View("gxm_preview_indicator")->IsVisible(false));
    EXPECT_FALSE(View("gxm_preview_control_group")->IsVisible(false));

    const int shot = clip(kgxMasterLayerNormal, "/m/ninety.mov", 90);
    preview(shot, kgxMasterLayerNormal);
    glass->updatePreviewMediaControls(false, false);
    EXPECT_EQ(glass->Selection().shot, shot);
    EXPECT_FALSE(glass->Selection().nested);
    EXPECT_EQ(glass->isSelectedPreviewAssetInPreview(), 0);
    EXPECT_FALSE(View("gxm_preview_indicator")->IsVisible(false));
    EXPECT_TRUE(View("gxm_preview_control_group")->IsVisible(false));
    EXPECT_DOUBLE_EQ(Slider(kRangeMax), 90.0 * kSecond);
    EXPECT_DOUBLE_EQ(Slider(kSelMin), 0.0);
    EXPECT_DOUBLE_EQ(Slider(kSelMax), 90.0 * kSecond);
    EXPECT_STREQ(View("gxm_preview_media_position")->AsCString(kTitle, ""), "01:30");
    EXPECT_STREQ(View("gxm_preview_slow_motion")->AsCString(kTitle, ""), "1x");

    // The shot leaves the preview: the controls hide again.
    bShot none;
    document->PreviewShow()->SetPreviewShot(none, gxDocument::DocLayerToTheaterLayer(kgxMasterLayerNormal));
    glass->updatePreviewMediaControls(false, false);
    EXPECT_TRUE(View("gxm_preview_indicator")->IsVisible(false));
}

// Another shot taking the selected one's preview slot takes over the
// controls; the medium that was selected stops playing.
TEST_F(gxmPreviewControlGlassTest, ASelectedMediumLeavingThePreviewStopsAndTheNextIsSelected) {
    const int first = clip(kgxMasterLayerNormal, "/m/first.mov", 60);
    const int second = clip(kgxMasterLayerNormal, "/m/second.mov", 30);
    preview(first, kgxMasterLayerNormal);
    glass->updatePreviewMediaControls(false, false);
    ASSERT_EQ(glass->Selection().shot, first);
    ASSERT_TRUE(glass->HandleCommand("cmd_preview_media_toggle_play"));
    ASSERT_TRUE(channel(first).playing);

    preview(second, kgxMasterLayerNormal);
    EXPECT_EQ(glass->isSelectedPreviewAssetInPreview(), 1);
    glass->updatePreviewMediaControls(false, false);
    EXPECT_FALSE(channel(first).playing);
    EXPECT_EQ(glass->Selection().shot, second);
    EXPECT_EQ(glass->isSelectedPreviewAssetInPreview(), 0);
    EXPECT_DOUBLE_EQ(Slider(kRangeMax), 30.0 * kSecond);
}

TEST_F(gxmPreviewControlGlassTest, PlayRateAndMarksDriveThePreviewChannel) {
    const int shot = clip(kgxMasterLayerNormal, "/m/minute.mov", 60);
    preview(shot, kgxMasterLayerNormal);
    glass->updatePreviewMediaControls(false, false);
    ASSERT_EQ(glass->Selection().shot, shot);

    EXPECT_TRUE(glass->HandleCommand("cmd_preview_media_toggle_play"));
    EXPECT_TRUE(channel(shot).playing);
    EXPECT_TRUE(View("gxm_preview_media_play_btn")->AsBool(z4CC("alt."), false));
    EXPECT_TRUE(glass->HandleCommand("cmd_preview_media_toggle_play"));
    EXPECT_FALSE(channel(shot).playing);

    EXPECT_TRUE(glass->HandleCommand("cmd_preview_slow_motion_0.5"));
    EXPECT_FLOAT_EQ(channel(shot).speed, 0.5f);
    EXPECT_STREQ(View("gxm_preview_slow_motion")->AsCString(kTitle, ""), "0.5x");

    // The user drags the marks: they are written to the channel.
    sash->LockWrite();
    View("gxm_preview_media_slider")->SetDouble(kSelMin, 10.0 * kSecond, 2);
    View("gxm_preview_media_slider")->SetDouble(kSelMax, 40.0 * kSecond, 2);
    sash->UnlockWrite();
    glass->slider_moved(false, true, true);
    const Media marked = channel(shot);
    EXPECT_EQ(marked.in, 10 * kSecond);
    EXPECT_EQ(bShotUtils::ConvertMarkOutRelativeToBeginning(marked.out, marked.duration), 40 * kSecond);
    EXPECT_STREQ(View("gxm_preview_media_position")->AsCString(kTitle, ""), "00:30");

    // Jumping to a mark moves the head; setting one is passed on.
    EXPECT_TRUE(glass->HandleCommand("cmd_jump_mark_out"));
    EXPECT_DOUBLE_EQ(Slider(kValue), 40.0 * kSecond);
    EXPECT_TRUE(glass->HandleCommand("cmd_jump_mark_in"));
    EXPECT_DOUBLE_EQ(Slider(kValue), 10.0 * kSecond);
    EXPECT_FALSE(glass->HandleCommand("cmd_set_mark_in"));
    EXPECT_FALSE(glass->HandleCommand("cmd_something_else"));
}

TEST_F(gxmPreviewControlGlassTest, SeveralMediaAreControlledTogether) {
    const int normal = clip(kgxMasterLayerNormal, "/m/a.mov", 60);
    const int overlay = clip(kgxMasterLayerOverlay, "/m/b.mov", 40);
    preview(normal, kgxMasterLayerNormal);
    preview(overlay, kgxMasterLayerOverlay);
    glass->updatePreviewMediaControls(false, false);
    EXPECT_TRUE(glass->Selection().nested);
    EXPECT_EQ(glass->Selection().entries->Count(), 2);

    // Different rates read "-x"; the range is the longest length at its rate.
    bShot b;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), overlay, b), 0);
    float half = 0.5f;
    ASSERT_EQ(bShotUtils::SetShotFileMediaAttributesByChannelIndex(nullptr, *document->PreviewShow(), b, 1,
                                                                   nullptr, nullptr, nullptr, &half, nullptr,
                                                                   nullptr),
              0);
    glass->updatePreviewMediaControls(true, false);
    EXPECT_STREQ(View("gxm_preview_slow_motion")->AsCString(kTitle, ""), "-x");
    EXPECT_DOUBLE_EQ(Slider(kRangeMax), 80.0 * kSecond);

    // The head beyond the shorter medium puts it at its end.
    sash->LockWrite();
    View("gxm_preview_media_slider")->SetDouble(kValue, 50.0 * kSecond, 2);
    sash->UnlockWrite();
    glass->slider_moved(true, false, false);
    EXPECT_EQ(channel(normal).position, 50 * kSecond);
    EXPECT_EQ(channel(overlay).position, 25 * kSecond);

    // Past a medium's end a looping medium (the default action) wraps around
    // its duration; one that does not loop stops at its end.
    const auto head = [&](long long seconds) {
        sash->LockWrite();
        View("gxm_preview_media_slider")->SetDouble(kValue, static_cast<double>(seconds * kSecond), 2);
        sash->UnlockWrite();
        glass->slider_moved(true, false, false);
    };
    head(70);
    EXPECT_EQ(channel(normal).position, 10 * kSecond);
    EXPECT_EQ(channel(overlay).position, 35 * kSecond);
    bShot a;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), normal, a), 0);
    ASSERT_EQ(bShotUtils::DisableDefaultActionFlagForShot(*document->AssetManager(), a, 2), 0);
    head(70);
    EXPECT_EQ(channel(normal).position, 60 * kSecond);
    head(100);
    EXPECT_EQ(channel(normal).position, 60 * kSecond);
    EXPECT_EQ(channel(overlay).position, 10 * kSecond);

    // The selector lists both and the choice of all.
    zRecord menu;
    glass->BuildAssetMenu(menu);
    eMenuRecord items(menu);
    ASSERT_EQ(items.ItemCount(), 4);
    EXPECT_STREQ(items.Item_Command(3), "cmd_preview_select_asset_all");
    EXPECT_TRUE(items.Item_Checked(3));
    EXPECT_TRUE(glass->HandleCommand(items.Item_Command(0)));
    EXPECT_FALSE(glass->Selection().nested);
    EXPECT_GT(glass->Selection().asset, 0);

    // Play starts both; the first ticker pass pauses everything.
    EXPECT_TRUE(glass->HandleCommand("cmd_preview_select_asset_all"));
    EXPECT_TRUE(glass->HandleCommand("cmd_preview_media_toggle_play"));
    EXPECT_TRUE(channel(normal).playing);
    EXPECT_TRUE(channel(overlay).playing);
    glass->Ticker_Tick(1000);
    EXPECT_FALSE(channel(normal).playing);
    EXPECT_FALSE(channel(overlay).playing);
}

// Edits made elsewhere (the shot editor, playback stopped or sought) reach
// the controls through the theater's reports on the selection's render
// events, which the glass asks for only when a refresh observes.
TEST_F(gxmPreviewControlGlassTest, ChangesMadeElsewhereReachTheSliderAndTheRateMenu) {
    const int shot = clip(kgxMasterLayerNormal, "/m/elsewhere.mov", 60);
    preview(shot, kgxMasterLayerNormal);
    glass->updatePreviewMediaControls(false, false);
    ASSERT_EQ(glass->Selection().shot, shot);
    EXPECT_TRUE(glass->ObservedRenderEvents().empty()) << "a refresh without observation observes nothing";
    glass->updatePreviewMediaControls(true, true);
    ASSERT_FALSE(glass->ObservedRenderEvents().empty());

    bShot b;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), shot, b), 0);
    const auto edit = [&](long long* position, long long* in, long long* out, float* speed) {
        // The preview's clock: a seek is made at its time.
        ASSERT_EQ(bShotUtils::SetShotFileMediaAttributesByChannelIndex(
                      media.PreviewClock(), *document->PreviewShow(), b, 1, position, in, out, speed, nullptr,
                      nullptr),
                  0);
        wm->Drain();
    };
    long long in = 12 * kSecond, out = -45 * kSecond, head = 20 * kSecond;
    float speed = 0.5f;
    edit(nullptr, &in, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(Slider(kSelMin), 12.0 * kSecond);
    edit(nullptr, nullptr, &out, nullptr);
    EXPECT_DOUBLE_EQ(Slider(kSelMax), 45.0 * kSecond);
    EXPECT_STREQ(View("gxm_preview_media_position")->AsCString(kTitle, ""), "00:33");
    // An out point counted from the end is shown from the beginning.
    out = 10 * kSecond;
    edit(nullptr, nullptr, &out, nullptr);
    EXPECT_DOUBLE_EQ(Slider(kSelMax), 50.0 * kSecond);
    EXPECT_STREQ(View("gxm_preview_media_position")->AsCString(kTitle, ""), "00:38");
    edit(&head, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(Slider(kValue), 20.0 * kSecond);
    edit(nullptr, nullptr, nullptr, &speed);
    EXPECT_STREQ(View("gxm_preview_slow_motion")->AsCString(kTitle, ""), "0.5x");

    // Once the handlers are gone the theater reports nothing more.
    glass->RemoveHandlers();
    EXPECT_TRUE(glass->ObservedRenderEvents().empty());
    in = 2 * kSecond;
    edit(nullptr, &in, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(Slider(kSelMin), 12.0 * kSecond);
}

// In all mode every entry's render events are observed; a selection that
// changes drops what the earlier one observed.
TEST_F(gxmPreviewControlGlassTest, AllModeObservesEveryEntryAndANewSelectionDropsTheOld) {
    const int normal = clip(kgxMasterLayerNormal, "/m/one.mov", 30);
    const int overlay = clip(kgxMasterLayerOverlay, "/m/two.mov", 30);
    preview(normal, kgxMasterLayerNormal);
    preview(overlay, kgxMasterLayerOverlay);
    glass->updatePreviewMediaControls(false, false);
    ASSERT_TRUE(glass->Selection().nested);
    const size_t all = glass->ObservedRenderEvents().size();
    EXPECT_GE(all, 2u) << "both entries' render events";

    zRecord menu;
    glass->BuildAssetMenu(menu);
    eMenuRecord items(menu);
    ASSERT_GE(items.ItemCount(), 2);
    ASSERT_TRUE(glass->HandleCommand(items.Item_Command(0)));
    ASSERT_FALSE(glass->Selection().nested);
    const std::vector<int> one = glass->ObservedRenderEvents();
    EXPECT_FALSE(one.empty());
    EXPECT_LT(one.size(), all) << "the other entry is no longer observed";
}

TEST_F(gxmPreviewControlGlassTest, ZoomNarrowsTheSpanAroundTheMarks) {
    auto& vars = glass->Vars();
    const long long d = 100 * kSecond;
    // Marks at both ends: nothing to narrow.
    EXPECT_FLOAT_EQ(gxmPreviewControlGlass::ZoomSpan(vars, 0.5f, 0, d, d), 0.0f);

    // Full zoom: a one-second window, but never narrower than the marks.
    sash->LockWrite();
    View("gxm_preview_media_slider")->SetDouble(kRangeMin, 0, 2);
    View("gxm_preview_media_slider")->SetDouble(kRangeMax, static_cast<double>(d), 2);
    sash->UnlockWrite();
    const float used = gxmPreviewControlGlass::ZoomSpan(vars, 1.0f, 40 * kSecond, 50 * kSecond, d);
    EXPECT_LT(used, 1.0f);
    EXPECT_NEAR(used, std::pow(7.0f, (1.0f - 0.1f) * 7.0f - 7.0f), 1e-6);
    EXPECT_DOUBLE_EQ(Slider(kRangeMin), 40.0 * kSecond);
    EXPECT_DOUBLE_EQ(Slider(kRangeMax), 50.0 * kSecond);

    // Zooming out shares the room in the ratio of the room outside the marks.
    const float out = gxmPreviewControlGlass::ZoomSpan(vars, 0.0f, 40 * kSecond, 50 * kSecond, d);
    EXPECT_FLOAT_EQ(out, 0.0f);
    EXPECT_DOUBLE_EQ(Slider(kRangeMin), 0.0);
    EXPECT_DOUBLE_EQ(Slider(kRangeMax), static_cast<double>(d));

    // A small mark span at full zoom gives a one-second window around it,
    // shared as the room on each side was.
    const float tight = gxmPreviewControlGlass::ZoomSpan(vars, 1.0f, 20 * kSecond, 20 * kSecond + 200000, d);
    EXPECT_FLOAT_EQ(tight, 1.0f);
    EXPECT_NEAR(Slider(kRangeMax) - Slider(kRangeMin), 1.0 * kSecond, 2.0);
    EXPECT_LE(Slider(kRangeMin), 20.0 * kSecond);
    EXPECT_GE(Slider(kRangeMax), 20.0 * kSecond + 200000);
}

} // namespace
