// The video view glass in a window built offscreen: its view bound to an
// output device of the document's buffer group and to an own or a shared
// media display, a shot played through the real render path onto the view's
// surface, the view fitted to the document's canvas, and the failures.
#include "../../orim/test/orimapp_test_support.h"
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bMediaIcons.h"
#include "bMediaTicker.h"
#include "bPreviewShow.h"
#include "bPrefs.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "eFlow.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eView.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roOutputDevice.h"
#include "roRendererFactory.h"
#include "roTestRenderers.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <string>
#include <thread>

namespace view3d_test {

using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A painting source whose copies (the ones shows borrow) paint the same byte.
class CopyablePaint : public PaintRenderer {
public:
    using PaintRenderer::PaintRenderer;
    roRenderer* Duplicate() override { return new CopyablePaint(m_log, m_name, m_fill, m_format); }
};

class PaintMold : public assets_test::RecipeMold {
public:
    explicit PaintMold(CallLog* log) : fLog(log) {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        *handled = true;
        const std::string url = description.AsCString(kBeURL, "");
        auto it = fills.find(url);
        if (it == fills.end()) return -43;
        out.Append(new CopyablePaint(fLog, url, it->second, VideoFormat(16, 4)));
        return 0;
    }
    std::map<std::string, unsigned char> fills;

private:
    CallLog* fLog;
};

// The document's video group: devices that keep their picture in memory and
// mix their sources' bytes into it, made with the flags and hosts they were
// asked for; or a failure, or no device at all.
class VideoGroup : public roBufferGroup {
    CallLog* fLog;

public:
    explicit VideoGroup(CallLog* log) : fLog(log) {}
    int CreateOutputDevice(xIUnknown* host, const moMediaRecord& format, int flags,
                           roOutputDevice** out) override {
        asked.push_back(flags);
        hostGiven = host != nullptr;
        *out = nullptr;
        if (error) return error;
        if (noDevice) return 0;
        auto* device = new CanvasDevice(fLog, VideoFormat(format.Width(), format.Height()));
        device->m_mixer = mixer.get();
        *out = device;
        return 0;
    }
    std::vector<int> asked;
    bool hostGiven = false;
    int error = 0;
    bool noDevice = false;
    Ref<MixRenderer> mixer{fLog, "mix"};
};

// The media system's audio group, counting how often it was silenced.
class AudioGroup : public roBufferGroup {
public:
    void ZeroAllBuffers() override { ++zeroed; }
    int zeroed = 0;
};

class ViewApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    eWindowManager* window_manager() const override { return windows; }
    // The advanced preferences of this run, kept in memory.
    bPrefs::Advanced& Prefs_GetAdvanced(bPrefs::Advanced& view) override {
        bPrefs(&prefsRecord).GetAdvanced(view);
        return view;
    }
    zRecord prefsRecord;
    ePhoenix* GetPhoenix() override { return store; }
    TestWindowManager* windows = nullptr;
    ePhoenix* store = nullptr;
};

mo_time_rec Tick(long long number) {
    mo_time_rec t{};
    t.tick = number;
    t.media_time = number * 33333;
    t.flags = kmoTickRender | kmoTickPresent;
    return t;
}

struct Rig {
    CallLog log;
    roRendererFactory factory;
    PaintMold* mold = new PaintMold(&log);
    ViewApp app;
    Ref<VideoGroup> video{&log};
    Ref<AudioGroup> audio;
    gxMediaSystem media{nullptr, audio.get(), 0};
    gxDocument* doc = nullptr;
    gxBasket* basket = nullptr;
    std::unique_ptr<TestWindowManager> wm;
    ePhoenix store;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;

    Rig() {
        gxDocument::RegisterKeyNames();
        bPrefs::RegisterKeyNames();
        mold->AddRef();
        factory.InstallRenderer(mold);
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        EXPECT_EQ(doc->Initialize(video.get(), &factory, nullptr), 0);
        basket = new gxBasket(*app.Purse(), media, doc, app, app, nullptr);
        wm = std::make_unique<TestWindowManager>(&app, app.Purse());
        app.windows = wm.get();
        app.store = &store;
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        EXPECT_EQ(gx3DViewGlass::RegisterVideoView(store), 0);
    }
    ~Rig() {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        if (basket) basket->Release();
        mold->Release();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // A window of one video view "screen" and a plain view "plain", with the glass embedded.
    void Open(eGlass* glass) {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='640' height='480'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        ASSERT_EQ(
            store.NewGUIFromXML(app.Purse(),
                                "<eFlow name='root' direction='v'><eVideoView name='screen' min_height='90'/>"
                                "<eView name='plain'/></eFlow>",
                                &top),
            0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(glass);
        wm->Drain();
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    moMediaRecord Format(int width = 64, int height = 36) {
        moMediaRecord format;
        format.SetInt32(kMoType, static_cast<int>(kMoVideo));
        format.SetInt32(kMoWidth, width);
        format.SetInt32(kMoHeight, height);
        format.SetFloat(kMoFPS, 30.0f);
        return format;
    }
    // A shot of a picture that paints the byte, made for the normal layer.
    bShot Shot(const char* url, unsigned char fill) {
        mold->fills[url] = fill;
        int asset = 0;
        EXPECT_EQ(
            doc->AssetManager()->AddAsset(assets_test::Describe("file", url, url), &asset, nullptr, false),
            0);
        int shotAsset = 0;
        EXPECT_EQ(bShotUtils::CreateShotForAssetWithDefaults(asset, *doc->AssetManager(), *doc->LiveShow(), 0,
                                                             kBeMasterLayerNormal, url, &shotAsset),
                  0);
        zRecord info;
        doc->AssetManager()->GetAssetInformation(shotAsset, info);
        bShot shot;
        doc->LiveShow()->GetShotForID(info.AsInt32(kBeShotID, 0), shot);
        EXPECT_EQ(doc->LiveShow()->ResolveShotRenderers(shot), 0);
        return shot;
    }
};

} // namespace view3d_test

using namespace view3d_test;

TEST(gx3DViewGlass, InitialisingWithoutWhatTheViewNeedsFailsAndLeavesNoDisplay) {
    const struct Case {
        const char* what;
        const char* view;
        int groupError;
        bool noDevice;
        int result;
        bool display;
    } cases[] = {
        {"a view that is not there", "missing", 0, false, -1, false},
        {"a view without a display interface", "plain", 0, false, -1, false},
        {"the group cannot make the device", "screen", -77, false, -77, false},
        {"the group makes no device", "screen", 0, true, 0, false},
        {"a video view", "screen", 0, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.video->error = c.groupError;
        rig.video->noDevice = c.noDevice;
        auto* glass = new gx3DViewGlass(*rig.basket);
        rig.Open(glass);
        Ref<moClock> clock;
        EXPECT_EQ(glass->Initalize(c.view, *rig.doc->LiveShow(), rig.Format(), *clock, 0, nullptr, nullptr),
                  c.result);
        EXPECT_EQ(glass->MediaDisplay() != nullptr, c.display);
        EXPECT_EQ(glass->OutputDevice() != nullptr, c.display);
        // Forwarding without a display does nothing; stopping still silences the audio buffers.
        const int zeroed = rig.audio->zeroed;
        glass->SetPlayingEvent(5);
        glass->ClearVideoDisplay();
        glass->StopTicking();
        EXPECT_EQ(rig.audio->zeroed, zeroed + 1);
    }
}

TEST(gx3DViewGlass, AnOwnDisplayIsMadeAndDeletedAJoinedOneIsSharedAndKept) {
    Rig rig;
    auto* own = new gx3DViewGlass(*rig.basket);
    rig.Open(own);
    Ref<moClock> clock;
    ASSERT_EQ(own->Initalize("screen", *rig.doc->LiveShow(), rig.Format(), *clock, 2 | 1, nullptr, nullptr),
              0);
    EXPECT_TRUE(own->OwnsDisplay());
    EXPECT_FALSE(own->SharedDisplay());
    EXPECT_STREQ(own->TickerName(), "preview ticker");
    EXPECT_EQ(own->TickerPriority(), 4);
    EXPECT_TRUE(rig.video->hostGiven) << "the device draws into the view";
    // Only flag 2 of the display flags reaches the device, with 4 while vertical sync is off (the default).
    ASSERT_EQ(rig.video->asked.size(), 1u);
    EXPECT_EQ(rig.video->asked[0], 2 | 4);
    EXPECT_EQ(own->VideoViewID(), rig.View("screen")->RecordID());

    bPrefs::Advanced advanced;
    rig.app.Prefs_GetAdvanced(advanced).SetDisableVerticalSync(false);
    ASSERT_FALSE(rig.app.Prefs_GetAdvanced(advanced).DisableVerticalSync(true));
    bMediaDisplay* master = rig.basket->MasterDisplay();
    auto* joined = new gx3DViewGlass(*rig.basket);
    rig.window->EmbedGlass(joined);
    ASSERT_EQ(joined->Initalize("screen", *rig.doc->LiveShow(), rig.Format(), *clock, 2, nullptr, master), 0);
    EXPECT_EQ(rig.video->asked.back(), 2) << "vertical sync on";
    EXPECT_EQ(joined->MediaDisplay(), master);
    EXPECT_FALSE(joined->OwnsDisplay());
    EXPECT_TRUE(joined->SharedDisplay());
    EXPECT_STREQ(joined->TickerName(), "master3d ticker");
    EXPECT_EQ(master->VideoDevice(), joined->OutputDevice());

    joined->StartTicking();
    ASSERT_NE(master->VideoTicker(), nullptr);
    EXPECT_TRUE(master->VideoTicker()->IsRunning());
    joined->RemoveHandlers();
    EXPECT_EQ(joined->MediaDisplay(), nullptr);
    EXPECT_EQ(rig.basket->MasterDisplay(), master) << "the shared display stays with the basket";
    EXPECT_FALSE(master->VideoTicker()->IsRunning()) << "stopped when the view let it go";
    own->RemoveHandlers();
    EXPECT_EQ(own->MediaDisplay(), nullptr);
}

TEST(gx3DViewGlass, TheViewShowsTheShotItPlays) {
    Rig rig;
    bShot dark = rig.Shot("dark.png", 0x30);
    bShot light = rig.Shot("light.png", 0xD0);
    auto* glass = new gx3DViewGlass(*rig.basket);
    rig.Open(glass);
    Ref<moClock> clock;
    ASSERT_EQ(glass->Initalize("screen", *rig.doc->LiveShow(), rig.Format(), *clock, 0, nullptr, nullptr), 0);
    glass->StartTicking();
    long long tick = 0;
    // The byte the device's picture holds of its first source after the latest pass.
    // A pass holds the group's resources while it draws on the device: the picture
    // is read between passes, as the engine's own readers do.
    auto shown = [&] {
        unsigned char bytes[16] = {};
        int size = 0;
        rig.video->LockResources();
        glass->OutputDevice()->ReadOutput(bytes, sizeof bytes, &size);
        rig.video->UnlockResources();
        return bytes[8];
    };
    auto shows = [&](unsigned char fill) {
        return WaitFor([&] {
            clock->ProduceTime(Tick(++tick), true);
            return shown() == fill;
        });
    };
    auto* device = static_cast<CanvasDevice*>(glass->OutputDevice());
    ASSERT_TRUE(WaitFor([&] {
        clock->ProduceTime(Tick(++tick), true);
        return device->used().size() >= 2;
    }));
    EXPECT_EQ(shown(), 0) << "nothing of the shots shows before one is played";
    glass->SetPlayingShot(dark);
    EXPECT_TRUE(shows(0x30));
    glass->SetPlayingShot(light);
    EXPECT_TRUE(shows(0xD0));
    glass->SetPlayingEvent(dark.EventID());
    EXPECT_TRUE(shows(0x30));

    glass->StopTicking();
    const size_t passes = device->used().size();
    for (int i = 0; i < 20; ++i)
        clock->ProduceTime(Tick(++tick), true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(device->used().size(), passes) << "a stopped view renders nothing";
}

// At quit the windows stay open while the baskets go: the views still ticking
// on the document's shows must have stopped and let their displays go first.
TEST(gx3DViewGlass, ABasketGoingWithItsWindowOpenStopsTheViewsBeforeTheShows) {
    Rig rig;
    rig.Shot("grey.png", 0x80);
    auto* preview = new gx3DViewGlass(*rig.basket);
    rig.Open(preview);
    Ref<moClock> clock;
    ASSERT_EQ(
        preview->Initalize("screen", *rig.doc->PreviewShow(), rig.Format(), *clock, 0, nullptr, nullptr), 0);
    auto* program = new gx3DViewGlass(*rig.basket);
    rig.window->EmbedGlass(program);
    ASSERT_EQ(program->Initalize("screen", *rig.doc->LiveShow(), rig.Format(), *clock, 0, nullptr,
                                 rig.basket->MasterDisplay()),
              0);
    preview->StartTicking();
    program->StartTicking();
    auto* device = static_cast<CanvasDevice*>(preview->OutputDevice());
    device->AddRef();
    std::atomic<bool> ticking{true};
    std::atomic<long long> tick{0};
    // Ticks go on arriving from the clock's own thread while the basket goes.
    std::thread clockThread([&] {
        while (ticking.load()) {
            clock->ProduceTime(Tick(++tick), true);
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(WaitFor([&] { return device->used().size() >= 3; })) << "the preview renders";

    rig.basket->Release();
    rig.basket = nullptr;
    EXPECT_EQ(preview->MediaDisplay(), nullptr) << "its own display went with the basket's shows";
    EXPECT_EQ(program->MediaDisplay(), nullptr) << "the basket's display is no longer reachable";
    const long long after = tick.load();
    EXPECT_TRUE(WaitFor([&] { return tick.load() > after + 100; })) << "the clock runs on";
    ticking = false;
    clockThread.join();
    // Closing the window later finds nothing left to take down.
    preview->RemoveHandlers();
    program->RemoveHandlers();
    device->Release();
}

// The main window hands the basket's media icons to the main thread's handler,
// and at quit the basket frees them while that handler lives on.
TEST(gx3DViewGlass, MediaIconsFreedBeforeTheirHandlerLeaveIt) {
    Rig rig;
    zObserverHandler* handler = rig.wm->MainEventLoop_ObserverHandler();
    ASSERT_NE(handler, nullptr);
    auto* icons = new bMediaIcons;
    handler->AddObserver(icons);
    const int id = icons->ObserverID();
    ASSERT_EQ(zObserverHandler::PostNotification(id, new zRecord, 0), 0) << "reached while it lives";
    delete icons;
    EXPECT_EQ(zObserverHandler::PostNotification(id, new zRecord, 0), -1)
        << "no message reaches it once freed";
    rig.wm->Drain();
}

TEST(gx3DViewGlass, TheViewFollowsTheDocumentsCanvas) {
    const struct Case {
        int width, height;
        bool half;
        int deviceWidth, deviceHeight;
        float proportion;
        int minWidth;
    } cases[] = {
        {1280, 720, false, 1280, 720, 1280.0f / 720.0f, 426},
        {1280, 720, true, 640, 360, 1280.0f / 720.0f, 426},
        {1279, 719, true, 639, 359, 1279.0f / 719.0f, 426},
        {640, 480, false, 640, 480, 640.0f / 480.0f, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.half ? " half" : ""));
        Rig rig;
        rig.doc->SetAspectRatioType(z4CC("CUST"));
        rig.doc->SetCustomAspectRatio(c.width, c.height);
        auto* glass = new gx3DViewGlass(*rig.basket);
        rig.Open(glass);
        Ref<moClock> clock;
        ASSERT_EQ(glass->Initalize("screen", *rig.doc->LiveShow(), rig.Format(), *clock, 0, nullptr, nullptr),
                  0);
        glass->SetPreviewViewDimensions(c.half);
        glass->DocumentAspectRatioChanged();
        EXPECT_EQ(glass->OutputDevice()->Width(), c.deviceWidth);
        EXPECT_EQ(glass->OutputDevice()->Height(), c.deviceHeight);
        eView* view = rig.View("screen");
        EXPECT_FLOAT_EQ(view->AsFloat(eView::kProportional, 0.0f), c.proportion);
        EXPECT_EQ(view->AsInt32(eView::kMinWidth, 0), c.minWidth);
        // The preferences reach the device and the view.
        zRecord prefs;
        bPrefs all(&prefs);
        bPrefs::Advanced advanced;
        all.GetAdvanced(advanced);
        advanced.SetUseGPUCompression(false);
        advanced.SetHighQuality(false);
        glass->Prefs_Changed(prefs);
        EXPECT_FALSE(glass->OutputDevice()->AsBool("ro:use_gpu_yuv", true));
        EXPECT_EQ(glass->MediaDisplay()->Flags() & bMediaDisplay::kHighQuality, 0);
        EXPECT_TRUE(view->AsBool(gx3DViewGlass::kShadow, false));
        advanced.SetHighQuality(true);
        glass->Prefs_Changed(prefs);
        EXPECT_NE(glass->MediaDisplay()->Flags() & bMediaDisplay::kHighQuality, 0);
    }
}
