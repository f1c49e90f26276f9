// Shots taken live through a basket's action layer: the program draws the
// new shot, transitions keep their duration, queued gos with the same
// transition are merged, given shots go live only when they fit their
// layers, plug-in sources build out on a schedule that ends when the
// transition starts, flushing and visibility, and the switch menu.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotTemplateManager.h"
#include "bShotUtils.h"
#include "roPositionSettings.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "bWorkerThread.h"
#include "eAppInfo.h"
#include "eMenuRecord.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxShotUtils.h"
#include "gxmState.h"
#include "ePurse.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roRecycleManager.h"
#include "roRenderSession.h"
#include "roTestRenderers.h"
#include "roTheater.h"
#include "zObserverHandler.h"
#include "zTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace golive_test {

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 4000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A painting source whose copies paint the same byte.
class CopyablePaint : public PaintRenderer {
public:
    using PaintRenderer::PaintRenderer;
    roRenderer* Duplicate() override { return new CopyablePaint(m_log, m_name, m_fill, m_format); }
};

// Every asset's video is a source painting its own byte.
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

class QuietApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
};

// An action layer whose plug-in build-outs come from a table, and which logs
// the events and waits instead of sending and sleeping.
class ScheduleActions : public gxActions {
public:
    using gxActions::gxActions;
    std::map<std::string, long long> buildOuts;
    std::vector<std::string> schedule;
    std::map<std::string, std::string> names; // unique id -> url

protected:
    long long build_out_duration(const char* uniqueID) override {
        auto it = buildOuts.find(uniqueID);
        return it == buildOuts.end() ? 0 : it->second;
    }
    void send_build_out(const char* uniqueID) override { schedule.push_back("event " + names[uniqueID]); }
    void build_out_wait(long long microseconds) override {
        schedule.push_back("wait " + std::to_string(microseconds));
    }
};

// A document over the painting sources, in a basket.
struct Rig {
    CallLog log;
    roRendererFactory factory;
    PaintMold* mold = new PaintMold(&log);
    QuietApp app;
    ePurse purse;
    gxMediaSystem media{nullptr, nullptr, 0};
    gxBasket* basket = nullptr;
    gxDocument* doc = nullptr;
    Ref<roBufferGroup> group;

    Rig() {
        gxDocument::RegisterKeyNames();
        mold->AddRef();
        factory.InstallRenderer(mold);
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        EXPECT_EQ(doc->Initialize(group.get(), &factory, nullptr), 0);
        basket = new gxBasket(purse, media, doc, app, app, nullptr);
    }
    ~Rig() {
        basket->Release();
        mold->Release();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bTheaterShow& show() { return *doc->LiveShow(); }
    gxActions& actions() { return *basket->Actions(); }
    // A picture asset painting the byte, and a shot of it made for the layer.
    int shot(const char* url, unsigned char fill, int showLayer = kBeMasterLayerNormal) {
        mold->fills[url] = fill;
        int asset = 0;
        EXPECT_EQ(
            doc->AssetManager()->AddAsset(assets_test::Describe("file", url, url), &asset, nullptr, false),
            0);
        pictures[url] = asset;
        int shotAsset = 0;
        EXPECT_EQ(bShotUtils::CreateShotForAssetWithDefaults(asset, *doc->AssetManager(), show(), 0,
                                                             static_cast<be_master_layer>(showLayer), url,
                                                             &shotAsset),
                  0);
        return shotAsset;
    }
    int shotID(int shotAsset) {
        zRecord info;
        doc->AssetManager()->GetAssetInformation(shotAsset, info);
        return info.AsInt32(kBeShotID, 0);
    }
    std::map<std::string, int> pictures; // url -> picture asset
    std::string drawn;
    // The picture the live shot of the layer plays in its first channel.
    int liveMedia(int showLayer = kBeMasterLayerNormal) {
        bShot live;
        bShot::Layer layer;
        bShot::Channel channel;
        if (show().GetLiveShot(live, showLayer) != 0 || live.LayerByIndex(layer, 0) != 0 ||
            layer.ChannelA(channel, false) != 0)
            return 0;
        return channel.AssetID();
    }
    // What one pass of a program session over the show (the live show by
    // default) leaves on the screen: the bytes of the sources of the last mix
    // (the topmost layer); the sources the pass drew are in drawn, in order.
    std::vector<int> program(bTheaterShow* over = nullptr) {
        Ref<CanvasDevice> screen{&log, VideoFormat(16, 4)};
        Ref<MixRenderer> mixer{&log, "mix"};
        screen->m_mixer = mixer.get();
        roRenderSession* session = (over ? *over : show()).CreateSession(*group, *screen, nullptr, 0);
        log.clear();
        const int rendered = session->PrepareAndRender(0, 0);
        drawn.clear();
        for (const std::string& call : log.calls())
            if (call.compare(0, 7, "render:") == 0 && call != "render:mix")
                drawn += (drawn.empty() ? "" : " ") + call.substr(7);
        delete session;
        if (rendered != 0) return {-1};
        unsigned char bytes[16 * 4 * 4] = {};
        int size = 0;
        screen->ReadOutput(bytes, sizeof bytes, &size);
        std::vector<int> out;
        for (int i = 8; i < 16 && bytes[i] != 0; ++i)
            out.push_back(bytes[i]);
        return out;
    }
    std::vector<int> previewProgram() { return program(doc->PreviewShow()); }
    // The children of the master layer's live container.
    int liveChildren(int showLayer) {
        const zRecord* r = doc->Theater()->GetRecord(show().MasterLayerContainer(showLayer));
        return r ? static_cast<int>(r->ChildCount()) : -1;
    }
    long long transitionDuration(int showLayer) {
        const zRecord* r = doc->Theater()->GetRecord(show().MasterLayerContainer(showLayer));
        if (!r || r->ChildCount() < 3) return -1;
        return r->Child(2)->AsInt64(kRoActionDuration, -1);
    }
    void preview(int shotAsset, gx_master_layer layer = kgxMasterLayerNormal) {
        actions().SendShotToLayer(shotAsset, layer);
    }
    // Waits until the worker thread ran everything queued before.
    bool drainWorker() {
        std::atomic<bool> done{false};
        basket->WorkerThread()->QueueWork(
            [](void* flag, int) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &done, 0, false);
        return WaitFor([&] { return done.load(); });
    }
    // The action times of the media events of one of the live show's containers.
    std::vector<long long> actionTimes(int container) {
        std::vector<long long> times;
        doc->Theater()->LockRead();
        assets_test::CollectMediaActionTimes(doc->Theater()->GetRecord(container), times);
        doc->Theater()->UnlockRead();
        return times;
    }
};

} // namespace golive_test

using namespace golive_test;

TEST(GomberGoLive, TheProgramRendersTheShotTakenLiveFromThePreview) {
    Rig r;
    const int red = r.shot("red.png", 0x40);
    const int blue = r.shot("blue.png", 0x70);
    const int goes = r.doc->GoActionID();
    const int before =
        r.doc->Table().GetRecord(goes) ? r.doc->Table().GetRecord(goes)->AsInt32(kRoValue, 0) : 0;

    r.preview(red);
    EXPECT_EQ(r.actions().IsShotInPreviewOrLive(red), gxActions::kShotInPreview);
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
    EXPECT_EQ(r.show().OriginalShotIDOnLayer(kBeMasterLayerNormal), r.shotID(red));
    EXPECT_EQ(r.liveMedia(), r.pictures["red.png"]);
    EXPECT_EQ(r.program(), std::vector<int>{0x40});
    EXPECT_EQ(r.actions().IsShotInPreviewOrLive(red), gxActions::kShotLive);
    EXPECT_EQ(r.actions().IsShotInPreviewOrLive(blue), 0);
    EXPECT_EQ(r.actions().IsShotInPreviewOrLive(0), 0);

    // Queued on the worker thread this time.
    r.preview(blue);
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoAsync, 0);
    ASSERT_TRUE(
        WaitFor([&] { return r.show().OriginalShotIDOnLayer(kBeMasterLayerNormal) == r.shotID(blue); }));
    EXPECT_EQ(r.liveMedia(), r.pictures["blue.png"]);
    EXPECT_EQ(r.program(), std::vector<int>{0x70});
    // The worker signals once the go is done, after the show has changed.
    EXPECT_TRUE(WaitFor([&] {
        zTableAutoLockRead hold(&r.doc->Table());
        const zRecord* signal = r.doc->Table().GetRecord(goes);
        return signal && signal->AsInt32(kRoValue, 0) >= before + 2;
    })) << "each go signals the windows";
}

TEST(GomberGoLive, TransitionsRunForTheGivenOrTheDocumentsDuration) {
    const struct Case {
        const char* what;
        long long given;
        long long documentDuration;
        bool smoothIsCurrent; // the document's transition, used when none is given
        long long expected;
    } cases[] = {
        {"given duration", 700000, 3000000, false, 700000},
        {"document's duration", -1, 2500000, false, 2500000},
        {"document's transition and duration", -1, 1500000, true, 1500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        const int red = r.shot("red.png", 0x40);
        const int blue = r.shot("blue.png", 0x70);
        r.preview(red);
        r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
        r.doc->SetDurationMicro(c.documentDuration);
        const int smooth = r.show().AssetIDForSmooth();
        if (c.smoothIsCurrent) {
            zRecord info;
            ASSERT_EQ(r.doc->AssetManager()->GetAssetInformation(smooth, info), 0);
            r.doc->SetTransition(info.AsCString(kRoUniqueID, ""));
        }
        r.preview(blue);
        r.actions().Go(kgxMasterLayerNormal, false, c.smoothIsCurrent ? 0 : smooth, gxActions::kGoSync,
                       c.given);
        ASSERT_EQ(r.liveChildren(kBeMasterLayerNormal), 3) << "outgoing, incoming and the transition";
        EXPECT_EQ(r.transitionDuration(kBeMasterLayerNormal), c.expected);
        // The incoming shot is the live one; while the transition runs the
        // program draws both.
        EXPECT_EQ(r.liveMedia(), r.pictures["blue.png"]);
        r.program();
        EXPECT_EQ(r.drawn, "red.png blue.png");
    }
}

TEST(GomberGoLive, QueuedGosWithTheSameTransitionAreMergedWhileWaiting) {
    Rig r;
    const int red = r.shot("red.png", 0x40);
    r.preview(red);
    const int smooth = r.show().AssetIDForSmooth();
    // Hold the worker so the gos wait: once it is inside the gate, since a
    // go is put before work that has not started yet (the preview's warm-up
    // may still be running when the gate is queued).
    struct Gate {
        std::mutex lock;
        std::atomic<bool> entered{false};
    } gate;
    gate.lock.lock();
    r.basket->WorkerThread()->QueueWork(
        [](void* data, int) {
            auto* g = static_cast<Gate*>(data);
            g->entered.store(true);
            g->lock.lock();
            g->lock.unlock();
        },
        &gate, 0, false);
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); })) << "the worker never reached the gate";
    const int goes = r.doc->GoActionID();
    // The worker counts under the table's write lock.
    auto signals = [&] {
        zTableAutoLockRead hold(&r.doc->Table());
        return r.doc->Table().GetRecord(goes)->AsInt32(kRoValue, 0);
    };
    const int before = signals();
    r.actions().Go(kgxMasterLayerNormal, false, smooth, gxActions::kGoAsync, 0);
    r.actions().Go(kgxMasterLayerNormal, false, smooth, gxActions::kGoAsync, 0); // dropped
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoAsync, 0);
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoAsync, 0);
    gate.lock.unlock();
    ASSERT_TRUE(WaitFor([&] { return signals() >= before + 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(signals(), before + 3);
}

TEST(GomberGoLive, GivenShotsGoLiveOnlyWhenEveryOneFitsItsLayer) {
    Rig r;
    const int red = r.shot("red.png", 0x40);
    const int blue = r.shot("blue.png", 0x70);
    const int title = r.shot("title.png", 0x22, kBeMasterLayerTitle);
    int shots[6] = {0, 0, red, 0, 0, 0};
    ASSERT_EQ(r.actions().GoLiveShot(shots, 0, 0), 0);
    EXPECT_EQ(r.liveMedia(), r.pictures["red.png"]);
    EXPECT_EQ(r.program(), std::vector<int>{0x40});

    // A shot made for the title layer given for the normal one: nothing goes live.
    const int wrong[6] = {0, 0, title, 0, 0, 0};
    EXPECT_EQ(r.actions().GoLiveShot(wrong, 0, 0), -1);
    const int unknown[6] = {0, 0, 987654, 0, 0, 0};
    EXPECT_EQ(r.actions().GoLiveShot(unknown, 0, 0), -1);
    EXPECT_EQ(r.show().OriginalShotIDOnLayer(kBeMasterLayerNormal), r.shotID(red));

    const int both[6] = {title, 0, blue, 0, 0, 0};
    ASSERT_EQ(r.actions().GoLiveShot(both, 0, 0), 0);
    EXPECT_EQ(r.show().OriginalShotIDOnLayer(kBeMasterLayerNormal), r.shotID(blue));
    EXPECT_EQ(r.show().OriginalShotIDOnLayer(kBeMasterLayerTitle), r.shotID(title));
    EXPECT_EQ(r.program(), std::vector<int>{0x22}) << "the title over the normal layer";
    EXPECT_EQ(r.drawn, "blue.png title.png");
    // All below 1: every layer takes its live shot again.
    const int none[6] = {0, -1, 0, 0, 0, 0};
    ASSERT_EQ(r.actions().GoLiveShot(none, 0, 0), 0);
    EXPECT_EQ(r.liveMedia(), r.pictures["blue.png"]);
    EXPECT_EQ(r.program(), std::vector<int>{0x22});
    EXPECT_EQ(r.drawn, "blue.png title.png");
}

TEST(GomberGoLive, OutgoingPluginSourcesBuildOutSoThatAllEndWhenTheTransitionStarts) {
    const struct Case {
        const char* what;
        long long duration;
        bool sameShot;
        std::vector<std::string> expected;
    } cases[] = {
        {"staggered", 1000000, false, {"event long.src", "wait 300000", "event short.src", "wait 200000"}},
        {"cut", 0, false, {}},
        {"same shot again", 1000000, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        // The rig's own layer is replaced by one that watches build-outs.
        auto* watched = new ScheduleActions(*r.basket);
        const int shortOne = r.shot("short.src", 0x11);
        const int longOne = r.shot("long.src", 0x12);
        const int next = r.shot("next.png", 0x13);
        // One live shot with both sources in two layers.
        bShot live;
        ASSERT_EQ(r.show().GetShotForID(r.shotID(shortOne), live), 0);
        {
            bShot::Layer layer;
            bShot::Channel channel;
            ASSERT_EQ(live.CreateLayer(layer), 0);
            ASSERT_EQ(layer.ChannelA(channel, true), 0);
            ASSERT_EQ(r.show().SetAssetToChannel(r.pictures["long.src"], channel, 6), 0);
        }
        (void)longOne;
        for (const char* url : {"short.src", "long.src"}) {
            zRecord info;
            ASSERT_EQ(r.doc->AssetManager()->GetAssetInformation(r.pictures[url], info), 0);
            watched->buildOuts[info.AsCString(kRoUniqueID, "")] =
                std::string(url) == "long.src" ? 500000 : 200000;
            watched->names[info.AsCString(kRoUniqueID, "")] = url;
        }
        r.preview(shortOne);
        watched->Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
        watched->schedule.clear();
        r.preview(c.sameShot ? shortOne : next);
        watched->Go(kgxMasterLayerNormal, false, r.show().AssetIDForSmooth(), gxActions::kGoSync, c.duration);
        EXPECT_EQ(watched->schedule, c.expected);
        delete watched;
    }
}

TEST(GomberGoLive, FlushingVisibilityAndTheSwitchMenu) {
    Rig r;
    const int red = r.shot("red.png", 0x40);
    r.preview(red);
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
    const int goes = r.doc->GoActionID();
    // The worker counts under the table's write lock.
    auto signals = [&] {
        zTableAutoLockRead hold(&r.doc->Table());
        return r.doc->Table().GetRecord(goes)->AsInt32(kRoValue, 0);
    };

    // A live shot taken again: a new live copy of the same archived shot.
    bShot first;
    r.show().GetLiveShot(first, kBeMasterLayerNormal);
    const int before = signals();
    r.actions().FlushShotByShotAssetID(red);
    bShot again;
    r.show().GetLiveShot(again, kBeMasterLayerNormal);
    EXPECT_NE(again.EventID(), first.EventID());
    EXPECT_EQ(r.show().OriginalShotIDOnLayer(kBeMasterLayerNormal), r.shotID(red));
    EXPECT_EQ(signals(), before + 1);
    // A shot that is not live changes nothing and signals nothing.
    const int blue = r.shot("blue.png", 0x70);
    r.actions().FlushShotByShotAssetID(blue);
    EXPECT_EQ(signals(), before + 1);
    // One live on the live audio sources layer is left as it is, but the
    // windows are told.
    const int sources = r.shot("mic.src", 0x31, kBeMasterLayerLiveAudioSources);
    const int onSources[6] = {0, 0, 0, 0, 0, sources};
    ASSERT_EQ(r.actions().GoLiveShot(onSources, 0, 0), 0);
    bShot audioLive;
    r.show().GetLiveShot(audioLive, kBeMasterLayerLiveAudioSources);
    const int beforeAudio = signals();
    r.actions().FlushShotByShotAssetID(sources);
    bShot audioAfter;
    r.show().GetLiveShot(audioAfter, kBeMasterLayerLiveAudioSources);
    EXPECT_EQ(audioAfter.EventID(), audioLive.EventID());
    EXPECT_EQ(signals(), beforeAudio + 1);

    // Hiding the live layer is a transition to a hidden copy.
    EXPECT_TRUE(r.actions().GetLayerVisiblity(kgxMasterLayerNormal, gxActions::kViewLive));
    r.actions().SetLayerVisiblity(kgxMasterLayerNormal, false, gxActions::kViewLive);
    EXPECT_FALSE(r.actions().GetLayerVisiblity(kgxMasterLayerNormal, gxActions::kViewLive));
    EXPECT_EQ(r.transitionDuration(kBeMasterLayerNormal), gxDocument::DefaultDuration());
    // The preview's flag is the preview's own.
    EXPECT_TRUE(r.actions().GetLayerVisiblity(kgxMasterLayerNormal, gxActions::kViewPreview));
    r.actions().SetLayerVisiblity(kgxMasterLayerNormal, false, gxActions::kViewPreview);
    EXPECT_FALSE(r.actions().GetLayerVisiblity(kgxMasterLayerNormal, gxActions::kViewPreview));

    // The switch menu names the chosen transitions of the two popups.
    gxmState state;
    r.doc->GetGxmState(state);
    gxmState::Transition popups;
    ASSERT_EQ(state.GetTransition(popups), 0);
    zRecord menu0, menu1;
    eMenuRecord(menu0).Item_Add("Cut", false, "cmd_cut", nullptr);
    eMenuRecord(menu0).Item_Add("Dissolve", false, "cmd_dissolve", nullptr);
    eMenuRecord(menu1).Item_Add("Wipe", false, "cmd_wipe", nullptr);
    ASSERT_EQ(popups.Popup_SetMenu(0, menu0), 0);
    ASSERT_EQ(popups.Popup_SetMenu(1, menu1), 0);
    ASSERT_EQ(popups.Popup_SetItemSelected(0, 1), 0);
    ASSERT_EQ(popups.Popup_SetItemSelected(1, 0), 0);
    zRecord menu;
    eMenuRecord items(menu);
    for (const char* title : {"Go", "---", "old 1", "old 2", "Preview"})
        items.Item_Add(title, false, "cmd_x", nullptr);
    r.actions().RebuildSwitchMenu(menu);
    ASSERT_EQ(items.ItemCount(), 5);
    EXPECT_STREQ(items.Item_Title(2), "Dissolve");
    EXPECT_STREQ(items.Item_Command(2), "cmd_switch_1");
    EXPECT_STREQ(items.Item_Title(3), "Wipe");
    EXPECT_STREQ(items.Item_Command(3), "cmd_switch_2");
    EXPECT_STREQ(items.Item_Title(4), "Preview");
}

TEST(GomberGoLive, ResettingTheTitlePositionTakesALiveTitleAgain) {
    Rig r;
    const int title = r.shot("title.png", 0x22, kBeMasterLayerTitle);
    r.preview(title, kgxMasterLayerTitle);
    r.actions().Go(kgxMasterLayerTitle, false, 0, gxActions::kGoSync, 0);
    bShot shot, live;
    ASSERT_EQ(r.show().GetShotForID(r.shotID(title), shot), 0);
    ASSERT_EQ(r.show().GetLiveShot(live, kBeMasterLayerTitle), 0);
    bShot::Layer layer;
    bShot::Channel channel;
    ASSERT_EQ(shot.LayerByIndex(layer, 0), 0);
    ASSERT_EQ(layer.ChannelA(channel, false), 0);
    layer.SetTemplateTag(0); // placed by its own position, not by a template
    auto moved = [&] {
        roPositionSettings settings;
        EXPECT_EQ(channel.AssignToPositionSettings(settings), 0);
        return settings.GetPosition().x != 0.0f || settings.GetPosition().y != 0.0f;
    };
    {
        roPositionSettings settings;
        ASSERT_EQ(channel.AssignToPositionSettings(settings), 0);
        settings.SetPosition(zFloatPoint(2.0f, 1.0f));
    }
    ASSERT_TRUE(moved());
    bShotTemplateManager templates;
    r.doc->ResetTitlePosiiton(templates, *r.basket);
    EXPECT_FALSE(moved()) << "back in its place";
    // The live title is taken again (queued): a new live copy of the same shot.
    ASSERT_TRUE(WaitFor([&] {
        bShot now;
        return r.show().GetLiveShot(now, kBeMasterLayerTitle) == 0 && now.EventID() != live.EventID();
    }));
    EXPECT_EQ(r.show().OriginalShotIDOnLayer(kBeMasterLayerTitle), r.shotID(title));
}

// A movie file becomes a shot as "-m" makes it, and waits in the bin longer
// than renderers nobody borrows are kept: taken to the preview and live, its
// picture still reaches both sessions, also after a later idle spell.
TEST(GomberGoLive, AFileShotShowsItsPictureInPreviewAndLiveAfterIdleSpells) {
    Rig r;
    char tmpl[] = "/tmp/golive_file_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::string path = (dir / "clip.mov").string();
    std::ofstream(path) << "clip";
    r.mold->fills[path] = 0x5A;
    int shotAsset = 0;
    ASSERT_EQ(bShotUtils::LoadIntoShot(path.c_str(), r.show(), &shotAsset, r.doc->GetDefaultSceneID(),
                                       &r.purse, nullptr, true, nullptr, false, nullptr),
              0);
    ASSERT_NE(shotAsset, 0);
    roRecycleManager* recycler = roRecycleManager::Default();
    const long long idle = roRecycleManager::kIdleMicros + 1000000;
    recycler->recycle_list(zTime::MicroNow() + idle);

    r.preview(shotAsset);
    EXPECT_EQ(r.previewProgram(), std::vector<int>{0x5A}) << "the preview monitor";
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
    EXPECT_EQ(r.show().OriginalShotIDOnLayer(kBeMasterLayerNormal), r.shotID(shotAsset));
    EXPECT_EQ(r.program(), std::vector<int>{0x5A}) << "the live monitor right after Go";
    // Nothing drew the programme for a while (a monitor hidden, outputs idle).
    recycler->recycle_list(zTime::MicroNow() + idle);
    EXPECT_EQ(r.program(), std::vector<int>{0x5A}) << "the live monitor after an idle spell";
    EXPECT_EQ(r.previewProgram(), std::vector<int>{0x5A}) << "the preview monitor after an idle spell";
    std::filesystem::remove_all(dir);
}

// A shot put in preview is warmed then, on the worker thread, through the
// show's cue container: the live-action container and the lights are left
// alone, and its go has nothing left to ready. A shot taken live since it
// was warmed is warmed again on its next go, on the go's path.
TEST(GomberGoLive, AShotIsWarmedWhileInPreviewWithoutTouchingWhatIsLive) {
    Rig r;
    ASSERT_EQ(r.media.StartMaster(0), 0);
    Ref<CanvasDevice> screen{&r.log, VideoFormat(16, 4)};
    Ref<MixRenderer> mixer{&r.log, "mix"};
    screen->m_mixer = mixer.get();
    Ref<moClock> clock;
    bMediaDisplay display;
    ASSERT_EQ(display.Initalize(r.group.get(), screen.get(), nullptr, nullptr, &r.show(), clock.get(),
                                nullptr, nullptr, 0),
              0);
    r.actions().SetDisplay(&display);
    const int red = r.shot("red.png", 0x40);
    const int blue = r.shot("blue.png", 0x70);
    const int liveAction = r.show().LiveActionContainer();
    // Media time runs on past a warm-up, so a later one shows in its times.
    auto later = [&](long long time) {
        return WaitFor([&] { return r.media.MasterMediaTime() > time + 100000; });
    };

    r.preview(red);
    ASSERT_TRUE(r.drainWorker());
    ASSERT_NE(r.show().CueActionContainer(), 0) << "the previewed shot was not warmed";
    const int cue = r.show().CueActionContainer();
    ASSERT_NE(cue, liveAction);
    const std::vector<long long> warmed = r.actionTimes(cue);
    ASSERT_FALSE(warmed.empty());
    EXPECT_TRUE(r.actionTimes(liveAction).empty()) << "warming in preview filled the live-action container";
    EXPECT_TRUE(gxShotUtils::ShotIsInPreview(red, *r.doc));
    EXPECT_FALSE(gxShotUtils::ShotIsLive(red, *r.doc));
    EXPECT_EQ(r.actions().IsShotInPreviewOrLive(red), gxActions::kShotInPreview);

    // Choosing the same shot again warms nothing more.
    ASSERT_TRUE(later(warmed.front()));
    r.preview(red);
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoAsync, 0);
    ASSERT_TRUE(
        WaitFor([&] { return r.show().OriginalShotIDOnLayer(kBeMasterLayerNormal) == r.shotID(red); }));
    EXPECT_EQ(r.program(), std::vector<int>{0x40});
    EXPECT_EQ(r.actionTimes(cue), warmed) << "warmed again";
    EXPECT_TRUE(r.actionTimes(liveAction).empty()) << "warmed again on its go";
    EXPECT_TRUE(gxShotUtils::ShotIsLive(red, *r.doc));
    EXPECT_EQ(r.actions().IsShotInPreviewOrLive(red), gxActions::kShotLive);

    // Blue taken live; red, still in preview but taken live since, is warmed
    // again on its next go.
    const int shots[6] = {0, 0, blue, 0, 0, 0};
    ASSERT_EQ(r.actions().GoLiveShot(shots, 0, 0), 0);
    EXPECT_EQ(r.program(), std::vector<int>{0x70});
    EXPECT_FALSE(gxShotUtils::ShotIsLive(red, *r.doc));
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
    EXPECT_EQ(r.program(), std::vector<int>{0x40});
    EXPECT_FALSE(r.actionTimes(liveAction).empty()) << "a shot taken live before was not warmed on its go";
    EXPECT_TRUE(gxShotUtils::ShotIsLive(red, *r.doc));
}
