// A document in a basket whose media are the engine's test sources: shots
// of clips of known lengths on the master layers, playlists over them, and
// a way to finish a running transition the way the program's renderer does.
#pragma once

#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "ePurse.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxPlaylistShot.h"
#include "gxShotUtils.h"
#include "moMediaIDs.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roRenderSession.h"
#include "roTestRenderers.h"
#include "zObserverHandler.h"

#include "../../orim/test/orimapp_test_support.h"
#include "ePhoenix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace playlist_test {

constexpr long long kSecond = 1000000;

inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000) {
    for (int i = 0; i < milliseconds / 5; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class QuietApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
};

// What windows of the document need of the application (set by the glass rig).
class GlassApp : public QuietApp {
public:
    eWindowManager* window_manager() const override { return windows; }
    ePhoenix* GetPhoenix() override { return store; }
    orimapp_test::TestWindowManager* windows = nullptr;
    ePhoenix* store = nullptr;
};
using GlassAppBase = GlassApp;

struct Rig {
    assets_test::FactoryRig factory;
    GlassAppBase app;
    gxMediaSystem media{nullptr, nullptr, 0};
    roBufferGroup* group = new roBufferGroup;
    gxBasket* basket = nullptr;
    gxDocument* doc = nullptr;
    int clips = 0;

    Rig() {
        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        EXPECT_EQ(doc->Initialize(group, &factory.factory, nullptr), 0);
        basket = new gxBasket(*app.Purse(), media, doc, app, app, nullptr);
    }
    ~Rig() {
        basket->Release();
        group->Release();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bAssetManager& assets() { return *doc->AssetManager(); }
    bTheaterShow& show() { return *doc->LiveShow(); }
    gxActions& actions() { return *basket->Actions(); }

    // A shot of a video clip of that many milliseconds on the show layer;
    // its asset stores the shot's length as 'dura' when asked.
    int shot(int showLayer, long long milliseconds, bool storeDuration = true) {
        const std::string url = "/clips/clip" + std::to_string(++clips) + ".mov";
        assets_test::RendererRecipe recipe;
        recipe.kind = kMoVideo;
        recipe.duration = milliseconds;
        factory.mold->Set(url, assets_test::SourceRecipe{{recipe}, 0});
        int file = 0;
        EXPECT_EQ(assets().AddAsset(assets_test::Describe("file", url.c_str(), url.c_str() + 7), &file, nullptr,
                                    false),
                  0);
        int shotAsset = 0;
        EXPECT_EQ(bShotUtils::CreateShotForAssetWithDefaults(file, assets(), show(), 0,
                                                             static_cast<be_master_layer>(showLayer),
                                                             url.c_str() + 7, &shotAsset),
                  0);
        if (storeDuration) setDuration(shotAsset, milliseconds * 1000);
        return shotAsset;
    }
    void setDuration(int asset, long long microseconds) {
        zRecord update;
        update.SetUInt64(kMoDuration, static_cast<unsigned long long>(microseconds));
        ASSERT_EQ(assets().UpdateAssetInformation(asset, update), 0);
    }
    int playlist(int showLayer) {
        int asset = 0, event = 0;
        EXPECT_EQ(gxShotUtils::CreatePlaylistShot(*doc, &asset, &event, showLayer), 0);
        return asset;
    }
    // A copy of the asset's record, kept until the next call for the same slot.
    const zRecord& info(int asset, int slot = 0) {
        held[slot].MakeEmpty();
        assets().GetAssetInformation(asset, held[slot]);
        return held[slot];
    }
    zRecord held[2];
    // The shot asset live on the show layer (0: none).
    int live(int showLayer) {
        bShot shot;
        return show().GetLiveShot(shot, showLayer) == 0 ? shot.AssetID() : 0;
    }
    // Two passes of a program session at the media time: transitions that
    // ended by then are taken out of the live layers.
    void render(long long time) {
        CallLog log;
        Ref<CanvasDevice> screen{&log, VideoFormat(16, 4)};
        Ref<MixRenderer> mixer{&log, "mix"};
        screen->m_mixer = mixer.get();
        roRenderSession* session = show().CreateSession(*group, *screen, nullptr, 0);
        mo_time_rec tick{};
        tick.media_time = time;
        tick.real_time = time;
        for (int pass = 0; pass < 2; ++pass) {
            session->SetTime(tick);
            session->PrepareAndRender(0, 0);
        }
        delete session;
    }
    // The length of the transition running on the layer (-1: none).
    long long transitionLength(int showLayer) {
        const zRecord* container = doc->Theater()->GetRecord(show().MasterLayerContainer(showLayer));
        if (!container || container->ChildCount() < 3) return -1;
        return container->Child(2)->AsInt64(kRoActionDuration, -1);
    }
    // The shot taken live on the layer at once, without transition.
    void goLive(int shotAsset, int docIndex) {
        int shots[6] = {0, 0, 0, 0, 0, 0};
        shots[docIndex] = shotAsset;
        ASSERT_EQ(actions().GoLiveShot(shots, 0, 0), 0);
    }
};

} // namespace playlist_test
