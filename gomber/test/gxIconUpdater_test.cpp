// Shot assets follow their shots: a changed shot event recomputes its asset's
// description and rebuilds its icon on the worker thread; other events and
// other messages change nothing. Icons of a document are as wide as its
// canvas aspect ratio asks.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bMediaIcons.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "bWorkerThread.h"
#include "eAppInfo.h"
#include "gxApp.h"
#include "gxDocument.h"
#include "gxDocumentKeys.h"
#include "gxIconUpdater.h"
#include "icon_test_support.h"
#include "moMediaIDs.h"
#include "roBufferGroup.h"
#include "zTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace assets_test;
using namespace icons_test;

namespace {

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The application with its main-thread observers on a handler the test drains.
class MainThreadApp : public gxApp {
public:
    explicit MainThreadApp(zObserverHandler& handler) : fHandler(handler) {}
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver* observer) override {
        ++added;
        fHandler.AddObserver(observer);
    }
    void RemoveObserverFromMainThread(zObserver* observer) override {
        ++removed;
        fHandler.RemoveObserver(observer->ObserverID());
    }
    int added = 0;
    int removed = 0;

private:
    zObserverHandler& fHandler;
};

// A document's assets, main show and icon service with a running worker; the
// icon builds paint each source's fill into the cached icon.
struct UpdaterRig {
    zObserverHandler handler{"main thread observers"};
    MainThreadApp app{handler};
    CallLog log;
    roRendererFactory factory;
    IconMold* mold = new IconMold(&log);
    bAssetManager* assets;
    roTheater theater{1000000};
    roSceneList scenes;
    bIconShow* iconShow;
    bTheaterShow* mainShow;
    Ref<CopyMixer> mixer{&log};
    Ref<IconGroup> group{&log, mixer.get()};
    bMediaIcons* icons = new bMediaIcons;
    bWorkerThread worker;

    UpdaterRig() {
        mold->AddRef();
        factory.InstallRenderer(mold);
        assets = new bAssetManager(&factory);
        iconShow = new bIconShow(*assets, &scenes, theater);
        mainShow = new bTheaterShow(*assets, &scenes, theater);
        zList<zString> paths;
        EXPECT_EQ(icons->Initalize(*group, *iconShow, *mainShow, *assets, scenes, paths), 0);
        icons->UseWorkerThread(&worker);
        handler.AddObserver(icons);
    }
    ~UpdaterRig() {
        worker.StopThread();
        handler.RemoveObserver(icons->ObserverID());
        delete icons;
        delete mainShow;
        delete iconShow;
        delete assets;
        mold->Release();
    }
    UpdaterRig(const UpdaterRig&) = delete;
    UpdaterRig& operator=(const UpdaterRig&) = delete;

    int add(const char* url, unsigned char fill) {
        mold->fills[url] = fill;
        int id = 0;
        EXPECT_EQ(assets->AddAsset(Describe("file", url, url), &id, nullptr, false), 0) << url;
        return id;
    }
    // A shot showing the asset; answers its shot asset.
    int shotFor(int asset, const char* name) {
        int shotAsset = 0;
        EXPECT_EQ(bShotUtils::CreateShotForAssetWithDefaults(asset, *assets, *mainShow, 0, kBeMasterLayerNormal,
                                                             name, &shotAsset),
                  0);
        return shotAsset;
    }
    zRecord info(int asset) {
        zRecord r;
        assets->GetAssetInformation(asset, r);
        return r;
    }
    int shotEvent(int shotAsset) { return info(shotAsset).AsInt32(kBeShotID, 0); }
    int videoTracks(int asset) { return info(asset).AsInt32(kMoVideoTracks, -1); }
    // Wipes the description so that a recomputation shows.
    void wipeDescription(int asset) {
        zRecord counts;
        counts.SetInt32(kMoVideoTracks, 0);
        counts.SetInt32(kMoAudioTracks, 7);
        ASSERT_EQ(assets->UpdateAssetInformation(asset, counts), 0);
    }
    void deliver() {
        while (handler.ObserveOneMessage() == 0) {
        }
    }
    bool cached(int asset) {
        bIcon* icon = nullptr;
        if (icons->IconCache()->Get(info(asset).AsCString(kRoUniqueID, ""), &icon) != 0) return false;
        icon->Release();
        return true;
    }
    bool cachedShows(int asset, unsigned char fill) {
        bIcon* icon = nullptr;
        if (icons->IconCache()->Get(info(asset).AsCString(kRoUniqueID, ""), &icon) != 0) return false;
        const bool all = Pixels(icon).all(fill);
        icon->Release();
        return all;
    }
    // Waits until the work queued so far has run.
    void settle() {
        const std::string url = "marker" + std::to_string(++markers) + ".mov";
        const int marker = add(url.c_str(), 0x01);
        EXPECT_EQ(icons->DirtyIcon(marker), 0);
        EXPECT_TRUE(WaitFor([&] { return cachedShows(marker, 0x01); }));
    }
    int markers = 0;
};

TEST(GomberIconUpdater, AChangedShotRefreshesExactlyItsShotAsset) {
    UpdaterRig r;
    const int camera = r.add("camera.mov", 0x30);
    const int slides = r.add("slides.mov", 0x50);
    const int cameraShot = r.shotFor(camera, "cam");
    const int slidesShot = r.shotFor(slides, "slides");
    r.deliver();
    r.wipeDescription(cameraShot);
    r.wipeDescription(slidesShot);

    {
        gxIconUpdater updater(r.app, *r.mainShow, *r.icons);
        EXPECT_EQ(r.app.added, 1);
        ASSERT_NE(r.shotEvent(cameraShot), 0);
        ASSERT_EQ(r.mainShow->Shot_SignalChange(r.shotEvent(cameraShot), nullptr), 0);
        r.deliver();
        EXPECT_TRUE(WaitFor([&] { return r.cachedShows(cameraShot, 0x30); }));
        EXPECT_EQ(r.videoTracks(cameraShot), 1);
        EXPECT_EQ(r.info(cameraShot).AsInt32(kMoAudioTracks, -1), 0);

        r.settle();
        EXPECT_FALSE(r.cached(slidesShot));
        EXPECT_EQ(r.videoTracks(slidesShot), 0);
    }
    EXPECT_EQ(r.app.removed, 1);

    // Gone: changes are no longer followed.
    ASSERT_EQ(r.mainShow->Shot_SignalChange(r.shotEvent(slidesShot), nullptr), 0);
    r.deliver();
    r.settle();
    EXPECT_FALSE(r.cached(slidesShot));
    EXPECT_EQ(r.videoTracks(slidesShot), 0);
}

TEST(GomberIconUpdater, EventsNoShotAssetStandsForAndOtherMessagesChangeNothing) {
    UpdaterRig r;
    const int camera = r.add("camera.mov", 0x30);
    const int cameraShot = r.shotFor(camera, "cam");
    bShot bare;
    ASSERT_EQ(r.mainShow->CreateNewShot(bare, false), 0);
    r.deliver();
    r.wipeDescription(cameraShot);
    gxIconUpdater updater(r.app, *r.mainShow, *r.icons);

    // A layer of the shot, and a shot no asset stands for.
    bShot shot;
    ASSERT_EQ(r.mainShow->GetShotForID(r.shotEvent(cameraShot), shot), 0);
    bShot::Layer layer;
    ASSERT_EQ(shot.GetFirstLayer(layer, false), 0);
    ASSERT_EQ(r.mainShow->Shot_SignalChange(layer.EventID(), nullptr), 0);
    ASSERT_EQ(r.mainShow->Shot_SignalChange(bare.EventID(), nullptr), 0);
    r.deliver();

    // Messages that are not changes, or carry no record.
    zRecord* shotRecord = r.theater.GetRecord(r.shotEvent(cameraShot));
    ASSERT_NE(shotRecord, nullptr);
    updater.HandleMessage(zTable::kNewRecord, shotRecord, nullptr, nullptr);
    updater.HandleMessage(zTable::kDeleted, shotRecord, nullptr, nullptr);
    updater.HandleMessage(zTable::kModified, nullptr, nullptr, nullptr);
    r.settle();
    EXPECT_FALSE(r.cached(cameraShot));
    EXPECT_EQ(r.videoTracks(cameraShot), 0);

    // The same record as a change is followed.
    updater.HandleMessage(zTable::kModified, shotRecord, nullptr, nullptr);
    EXPECT_TRUE(WaitFor([&] { return r.cachedShows(cameraShot, 0x30); }));
    EXPECT_EQ(r.videoTracks(cameraShot), 1);
}

TEST(GomberIconUpdater, DocumentIconsFollowTheCanvasAspectRatio) {
    FactoryRig factory;
    eAppInfo* info = new eAppInfo;
    roBufferGroup* group = new roBufferGroup;
    gxDocument doc(info);
    info->Release();
    ASSERT_EQ(doc.Initialize(group, &factory.factory, nullptr), 0);
    group->Release();

    bMediaIcons icons;
    icons.SetDocument(&doc);
    doc.SetAspectRatioType(gx_document_keys::kAspectCustom);
    const struct {
        int width, height, iconWidth;
    } cases[] = {{2, 1, 240}, {4, 3, 160}, {1, 1, 120}, {16, 9, 213}};
    for (const auto& c : cases) {
        doc.SetCustomAspectRatio(c.width, c.height);
        EXPECT_FLOAT_EQ(doc.IconAspectRatio(), static_cast<float>(c.width) / c.height);
        EXPECT_EQ(icons.IconWidth(), c.iconWidth) << c.width << ":" << c.height;
        EXPECT_EQ(icons.IconHeight(), 120);
    }
}

} // namespace
