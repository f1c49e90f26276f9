// Shots taken live with transitions: the three children of a master-layer
// container while a cut, smooth or one-layer transition runs, rebuilds of a
// running cut or smooth transition, all-layer transitions and their
// parameters, the render actions that start a live copy's renderers, stream
// markers stepped forward and back, warming a shot in the live-action
// container, and titles that keep their live picture when edited.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "moXIStreamMarkers.h"
#include "roEventAccessor.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace assets_test;

namespace transitions_test {

constexpr long long kSecond = 1000000;

struct Rig {
    FactoryRig factory;
    bAssetManager assets{&factory.factory};
    roTheater theater{kSecond};
    bTheaterShow show{assets, nullptr, theater};

    int add(const char* url, SourceRecipe recipe) {
        factory.mold->Set(url, std::move(recipe));
        int id = 0;
        EXPECT_EQ(assets.AddAsset(Describe("file", url, url), &id, nullptr, false), 0) << url;
        return id;
    }
    zRecord* record(int event) { return theater.GetRecord(event); }
    int child(int event, unsigned n) {
        int id = 0;
        theater.GetEventChild(event, n, &id);
        return id;
    }
    int childCount(int event) {
        const zRecord* r = record(event);
        return r ? r->ChildCount() : -1;
    }
    long long value64(int event, unsigned key) {
        const zRecord* r = record(event);
        return r ? r->AsInt64(key, 0) : -12345;
    }
    int value(int event, unsigned key) {
        const zRecord* r = record(event);
        return r ? r->AsInt32(key, 0) : -12345;
    }
    int container(int layer) { return show.MasterLayerContainer(layer); }
    // An archived shot with one layer whose channel A plays the asset.
    int shot(bShot& s, int asset) {
        EXPECT_EQ(show.CreateNewShot(s, false), 0);
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(s.CreateLayer(layer), 0);
        EXPECT_EQ(layer.ChannelA(channel, true), 0);
        if (asset) EXPECT_EQ(show.SetAssetToChannel(asset, channel, 6), 0);
        return s.EventID();
    }
    int go(int layer, bShot& s, int transitionAsset, long long start, long long duration,
           bool invisible = false) {
        bTheaterShow::be_transition_layers request;
        request.layer[0] = {layer, &s, transitionAsset, invisible};
        return show.Transition(start, duration, request, 0, nullptr);
    }
    // The render infos of a live (or any) shot, depth first.
    std::vector<int> infos(int shotEvent) {
        std::vector<int> out;
        collect(record(shotEvent), out);
        return out;
    }
    void collect(zRecord* r, std::vector<int>& out) {
        if (!r) return;
        for (auto* e = r->ChildList().Head(); e; e = e->Next()) {
            if (e->Value()->AsInt32(kRoEventType, 0) == kRoEventMedia) out.push_back(e->Value()->RecordID());
            collect(e->Value(), out);
        }
    }
};

RendererRecipe Timed(unsigned kind, long long duration) {
    RendererRecipe r;
    r.kind = kind;
    r.duration = duration; // timescale 1000
    return r;
}

// Taking a shot live may open its renderer (a file to read, many frames'
// worth); the render thread must go on drawing meanwhile, so the opening is
// done without the theater's write lock.
TEST(Transitions, RenderPassesGoOnWhileTheIncomingShotOpensItsRenderer) {
    Rig r;
    const int movie = r.add("movie.mov", {{Timed(kMoVideo, 4000)}});
    bShot s;
    r.shot(s, movie);
    const int rendererID = r.assets.GetIDForAssetRenderer(movie, 0);
    roRenderer* gone = r.show.RendererList().RemoveRenderer(rendererID);
    ASSERT_NE(gone, nullptr);
    gone->Release();

    std::mutex mutex;
    std::condition_variable changed;
    bool opening = false, released = false, read = false;
    const auto wait = [&](const bool& flag) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return flag; });
    };
    const auto set = [&](bool& flag) {
        std::lock_guard<std::mutex> hold(mutex);
        flag = true;
        changed.notify_all();
    };
    TestRenderer::OnDuplicate = [&](const std::string&) {
        set(opening);
        wait(released);
    };
    std::thread going([&] { r.go(2, s, r.show.AssetIDForCut(), 0, 1); });
    const bool opened = wait(opening);
    // What a render pass does first.
    std::thread pass([&] {
        r.theater.LockRead();
        set(read);
        r.theater.UnlockRead();
    });
    const bool passed = opened && wait(read);
    set(released);
    going.join();
    pass.join();
    TestRenderer::OnDuplicate = nullptr;
    ASSERT_TRUE(opened) << "the cut never opened the renderer";
    EXPECT_TRUE(passed) << "the render pass waited for the file to open";
    EXPECT_EQ(r.childCount(r.container(2)), 3) << "the cut was scheduled";
}

TEST(Transitions, CutSmoothOneLayerAndImmediateSwitches) {
    const struct {
        const char* name;
        int asset; // 1 cut, 2 smooth, 3 one-layer
        long long duration;
        bool invisible;
        long long expectedDuration; // of the wrapper and transition; -1: replaced at once
    } cases[] = {
        {"cut", 1, 2500000, false, 1},
        {"cut without duration", 1, 0, true, 1},
        {"smooth", 2, 2500000, false, 2500000},
        {"one-layer", 3, 700000, true, 700000},
        {"smooth without duration", 2, 0, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const int movie = r.add("movie.mov", {{Timed(kMoVideo, 4000)}});
        const int wipe = r.add("wipe.tr", {{Video()}});
        const int asset = c.asset == 1   ? r.show.AssetIDForCut()
                          : c.asset == 2 ? r.show.AssetIDForSmooth()
                                         : wipe;
        const int container = r.container(kBeMasterLayerNormal);
        const int before = r.child(container, 0);
        r.record(before)->SetInt32(kBeArchivedShotID, 4242);
        bShot archived;
        const int shotID = r.shot(archived, movie);
        EXPECT_FALSE(r.show.IsTransitioningBetweenShots(kBeMasterLayerNormal));

        ASSERT_EQ(r.go(kBeMasterLayerNormal, archived, asset, 1000, c.duration, c.invisible), 0);
        bShot live;
        ASSERT_EQ(r.show.GetLiveShot(live, kBeMasterLayerNormal), 0);
        EXPECT_EQ(r.show.OriginalShotIDOnLayer(kBeMasterLayerNormal), shotID);
        EXPECT_EQ(live.IsInvisible(), c.invisible);
        // The live copy holds the shot's tree: layer, channel, render info.
        EXPECT_EQ(r.infos(live.EventID()).size(), 1u);
        EXPECT_NE(live.EventID(), shotID);

        if (c.expectedDuration < 0) {
            EXPECT_EQ(r.childCount(container), 1);
            EXPECT_EQ(r.record(before), nullptr) << "the old live shot is gone";
            EXPECT_FALSE(r.show.IsTransitioningBetweenShots(kBeMasterLayerNormal));
            continue;
        }
        ASSERT_EQ(r.childCount(container), 3);
        EXPECT_TRUE(r.show.IsTransitioningBetweenShots(kBeMasterLayerNormal));
        const int wrapper = r.child(container, 0);
        const int incoming = r.child(container, 1);
        const int transition = r.child(container, 2);
        EXPECT_EQ(incoming, live.EventID());
        EXPECT_EQ(r.value(wrapper, kRoEventType), kRoEventGroup);
        EXPECT_EQ(r.value(transition, kRoEventType), kRoEventTransition);
        ASSERT_EQ(r.childCount(wrapper), 1);
        EXPECT_EQ(r.value(r.child(wrapper, 0), kBeArchivedShotID), 4242) << "the outgoing shot";
        EXPECT_EQ(r.value(transition, kRoSceneID), c.asset == 3 ? wipe : 0);
        for (int e : {wrapper, transition}) {
            EXPECT_EQ(r.value64(e, kRoActionTime), 1000);
            EXPECT_EQ(r.value64(e, kRoActionDuration), c.expectedDuration);
            EXPECT_EQ(r.value(e, kRoActionFlags), 4);
        }
        EXPECT_TRUE(r.theater.IsAssociated(transition, wrapper));
        EXPECT_TRUE(r.theater.IsAssociated(transition, incoming));
    }
}

TEST(Transitions, RunningCutsAndSmoothsAreRebuiltOthersLeftAlone) {
    Rig r;
    const int movie = r.add("movie.mov", {{Video()}});
    const int still = r.add("still.png", {{Video()}});
    const int wipe = r.add("wipe.tr", {{Video()}});
    bShot a, b;
    const int shotA = r.shot(a, movie);
    const int shotB = r.shot(b, still);
    const int container = r.container(kBeMasterLayerOverlay);

    ASSERT_EQ(r.go(kBeMasterLayerOverlay, a, r.show.AssetIDForSmooth(), 1000, 2500000), 0);
    const int wrapper = r.child(container, 0);
    const int incoming = r.child(container, 1);
    const int transition = r.child(container, 2);

    // A cut during the smooth: A joins the outgoing shots, B comes in.
    ASSERT_EQ(r.go(kBeMasterLayerOverlay, b, r.show.AssetIDForCut(), 5000, 900000, true), 0);
    ASSERT_EQ(r.childCount(container), 3);
    EXPECT_EQ(r.child(container, 0), wrapper);
    EXPECT_EQ(r.child(container, 1), incoming);
    EXPECT_EQ(r.value(transition, kRoTransitionSeed), 1);
    ASSERT_EQ(r.childCount(wrapper), 2);
    EXPECT_EQ(r.value(r.child(wrapper, 0), kBeArchivedShotID), shotA);
    EXPECT_EQ(r.value(incoming, kBeArchivedShotID), shotB);
    EXPECT_EQ(r.value(incoming, kRoInvisible), 1);
    const int bVideo = r.assets.GetIDForAssetRenderer(still, 0);
    ASSERT_EQ(r.infos(incoming).size(), 1u);
    EXPECT_EQ(r.value(r.infos(incoming)[0], kRoSourceID), bVideo);
    for (int e : {wrapper, transition}) {
        EXPECT_EQ(r.value64(e, kRoActionTime), 5000);
        EXPECT_EQ(r.value64(e, kRoActionDuration), 1);
    }

    // B again: the wrapper's copy of B is refreshed, not added twice.
    ASSERT_EQ(r.go(kBeMasterLayerOverlay, b, r.show.AssetIDForSmooth(), 6000, 300000), 0);
    EXPECT_EQ(r.value(transition, kRoTransitionSeed), 2);
    EXPECT_EQ(r.childCount(wrapper), 3) << "B joined once";
    EXPECT_EQ(r.value(r.child(wrapper, 0), kBeArchivedShotID), shotB);
    EXPECT_EQ(r.value(incoming, kRoInvisible), 0);
    ASSERT_EQ(r.go(kBeMasterLayerOverlay, b, r.show.AssetIDForSmooth(), 7000, 300000), 0);
    EXPECT_EQ(r.value(transition, kRoTransitionSeed), 3);
    EXPECT_EQ(r.childCount(wrapper), 3) << "B's copy is written over";

    // A one-layer transition asset while it runs: nothing changes.
    ASSERT_EQ(r.go(kBeMasterLayerOverlay, a, wipe, 8000, 300000), 0);
    EXPECT_EQ(r.value(transition, kRoTransitionSeed), 3);
    EXPECT_EQ(r.value(incoming, kBeArchivedShotID), shotB);
    EXPECT_EQ(r.value64(transition, kRoActionTime), 7000);

    // A running one-layer transition is left alone by a cut.
    const int under = r.container(kBeMasterLayerUnderlay);
    ASSERT_EQ(r.go(kBeMasterLayerUnderlay, a, wipe, 1000, 300000), 0);
    ASSERT_EQ(r.go(kBeMasterLayerUnderlay, b, r.show.AssetIDForCut(), 2000, 0), 0);
    EXPECT_EQ(r.value(r.child(under, 2), kRoTransitionSeed), 0);
    EXPECT_EQ(r.value(r.child(under, 1), kBeArchivedShotID), shotA);
}

TEST(Transitions, AllLayerTransitionsBlockRequestsAndTakeParameters) {
    Rig r;
    const int movie = r.add("movie.mov", {{Video()}});
    const int wipe = r.add("wipe.tr", {{Video()}});
    const int other = r.add("other.tr", {{Video()}});
    bShot a, b;
    const int shotA = r.shot(a, movie);
    r.shot(b, movie);

    bTheaterShow::be_transition_layers none;
    EXPECT_EQ(r.show.Transition(0, 1000, none, 0, nullptr), -1) << "no entry has a shot";
    none.layer[5] = {9, &b, r.show.AssetIDForCut(), false};
    EXPECT_EQ(r.show.Transition(0, 1000, none, 0, nullptr), -1) << "no such master layer";
    for (int layer : kBeShotMasterLayers)
        EXPECT_FALSE(r.show.IsTransitioningBetweenShots(layer));

    bTheaterShow::be_transition_layers request;
    request.layer[0] = {kBeMasterLayerNormal, &a, r.show.AssetIDForSmooth(), false};
    request.layer[3] = {kBeMasterLayerAudio, &a, r.show.AssetIDForCut(), false};
    zRecord parameters;
    parameters.SetInt32("angle", 45);
    ASSERT_EQ(r.show.Transition(1000, 2000000, request, wipe, &parameters), 0);
    EXPECT_EQ(r.show.OriginalShotIDOnLayer(kBeMasterLayerNormal), shotA);
    EXPECT_EQ(r.show.OriginalShotIDOnLayer(kBeMasterLayerAudio), shotA);

    const int live = r.theater.LiveContainer();
    ASSERT_EQ(r.childCount(live), 8);
    const int all = r.child(live, 7);
    const int wipeRenderer = r.assets.GetIDForAssetRenderer(wipe, 0);
    EXPECT_EQ(r.value(all, kRoEventType), kRoEventTransition);
    EXPECT_EQ(r.value(all, kRoSourceID), wipeRenderer);
    EXPECT_EQ(r.value64(all, kRoActionDuration), 2000000);
    EXPECT_EQ(r.value(all, kRoActionFlags), 4);
    int associated[8] = {};
    ASSERT_EQ(r.theater.GetAssociations(all, associated, 8), 6u);
    std::set<int> expected;
    for (int layer : {5, 1, 3, 4, 2, 7})
        expected.insert(r.container(layer));
    EXPECT_EQ(std::set<int>(associated, associated + 6), expected);
    roEventAccessor event(all, &r.theater, roEventAccessor::kLockPerCall, nullptr);
    zRecord stored;
    ASSERT_EQ(event.GetTransitionRecord(stored), 0);
    EXPECT_EQ(stored.AsInt32("angle", 0), 45);
    EXPECT_EQ(event.Timestamp(), 1);

    // Refused while it runs.
    const int normal = r.container(kBeMasterLayerNormal);
    const int incoming = r.child(normal, 1);
    bTheaterShow::be_transition_layers next;
    next.layer[0] = {kBeMasterLayerNormal, &b, r.show.AssetIDForCut(), false};
    EXPECT_EQ(r.show.Transition(9000, 0, next, 0, nullptr), -1);
    EXPECT_EQ(r.child(normal, 1), incoming);
    EXPECT_EQ(r.value(r.child(normal, 2), kRoTransitionSeed), 0);

    zRecord changed;
    changed.SetInt32("angle", 90);
    EXPECT_EQ(r.show.UpdateAllLayerTransitionParameters(wipe, changed), 0);
    ASSERT_EQ(event.GetTransitionRecord(stored), 0);
    EXPECT_EQ(stored.AsInt32("angle", 0), 90);
    EXPECT_EQ(event.Timestamp(), 2);
    EXPECT_EQ(r.show.UpdateAllLayerTransitionParameters(other, changed), -1);
    EXPECT_EQ(r.show.UpdateAllLayerTransitionParameters(0, changed), -1);
}

TEST(Transitions, LiveCopiesStartTheirRenderersOrKeepThemPlaying) {
    Rig r;
    // Audio 4 s and video 5 s: the channel runs for the longer.
    const int movie = r.add("movie.mov", {{Timed(kMoVideo, 5000), Timed(kMoAudio, 4000)}});
    const int still = r.add("still.png", {{Timed(kMoVideo, 3000)}});
    bShot a, s;
    r.shot(a, movie);
    r.shot(s, still);

    ASSERT_EQ(r.go(kBeMasterLayerNormal, a, r.show.AssetIDForCut(), 1000, 0), 0);
    bShot live;
    ASSERT_EQ(r.show.GetLiveShot(live, kBeMasterLayerNormal), 0);
    std::vector<int> infos = r.infos(live.EventID());
    ASSERT_EQ(infos.size(), 2u);
    for (int info : infos) {
        EXPECT_EQ(r.value64(info, kRoActionTime), 1000);
        EXPECT_EQ(r.value64(info, kRoActionDuration), 5 * kSecond);
        EXPECT_EQ(r.value(info, kRoActionFlags), 2) << "the default action flags";
    }
    bShot::Layer liveLayer;
    ASSERT_EQ(live.LayerByIndex(liveLayer, 0), 0);
    EXPECT_EQ(liveLayer.ActionTime(), 1001) << "start + the cut's duration";
    EXPECT_EQ(liveLayer.ActionDuration(), 20 * kSecond);

    // Without a duration from the channel the renderer's own counts; without
    // play-flag bit 4 the render info holds.
    const struct {
        int layer;
        int playFlags;
        long long duration;
        int flags;
    } cases[] = {{kBeMasterLayerUnderlay, 6, 3 * kSecond, 2}, {kBeMasterLayerAudio, 2, 0, 8}};
    for (const auto& c : cases) {
        bShot::Layer layer;
        bShot::Channel channel;
        bShot::RenderInfo info;
        ASSERT_EQ(s.LayerByIndex(layer, 0), 0);
        ASSERT_EQ(layer.ChannelA(channel, false), 0);
        ASSERT_EQ(channel.IterateInfo(0, info), 0);
        info.SetPlayFlags(c.playFlags);
        // A copy live elsewhere would continue: the first goes off air.
        if (c.layer == kBeMasterLayerAudio)
            ASSERT_EQ(r.go(kBeMasterLayerUnderlay, a, r.show.AssetIDForSmooth(), 3000, 0), 0);
        ASSERT_EQ(r.go(c.layer, s, r.show.AssetIDForSmooth(), 3000, 0), 0);
        ASSERT_EQ(r.show.GetLiveShot(live, c.layer), 0);
        const int started = r.infos(live.EventID())[0];
        EXPECT_EQ(r.value64(started, kRoActionDuration), c.duration) << c.playFlags;
        EXPECT_EQ(r.value(started, kRoActionFlags), c.flags) << c.playFlags;
    }

    // The movie live on the normal layer as well: taken to the overlay its
    // renderers keep playing from where they are.
    ASSERT_EQ(r.go(kBeMasterLayerOverlay, a, r.show.AssetIDForCut(), 9000, 0), 0);
    ASSERT_EQ(r.show.GetLiveShot(live, kBeMasterLayerOverlay), 0);
    for (int info : r.infos(live.EventID())) {
        EXPECT_EQ(r.value64(info, kRoActionTime), 1000);
        EXPECT_EQ(r.value64(info, kRoActionDuration), 5 * kSecond);
    }
    // Another action mode than the running one restarts them.
    bShot::Layer layer;
    bShot::Channel channel;
    bShot::RenderInfo info;
    ASSERT_EQ(a.LayerByIndex(layer, 0), 0);
    ASSERT_EQ(layer.ChannelA(channel, false), 0);
    ASSERT_EQ(channel.IterateInfo(0, info), 0);
    info.SetDefaultActionFlags(1);
    ASSERT_EQ(r.go(kBeMasterLayerTitle, a, r.show.AssetIDForCut(), 12000, 0), 0);
    ASSERT_EQ(r.show.GetLiveShot(live, kBeMasterLayerTitle), 0);
    infos = r.infos(live.EventID());
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(r.value64(infos[0], kRoActionTime), 12000) << "restarted";
    EXPECT_EQ(r.value(infos[0], kRoActionFlags), 1);
    EXPECT_EQ(r.value64(infos[1], kRoActionTime), 1000) << "the audio keeps playing";
}

// Pages of a document: three marked spans at timescale 1000.
class PagedRenderer : public roRenderer, public moXIStreamMarkers {
public:
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (xCUnknown::CompareInterfaceName(name, "moXIStreamMarkers"))
            return GetInterface(static_cast<moXIStreamMarkers*>(this), out);
        return roRenderer::Concrete_QueryInterface(name, out);
    }
    XCUNKNOWN_FORWARD_IUNKNOWN
    int ClassID() override { return static_cast<int>(z4CC("Tpag")); }
    long long Timescale() override { return 1000; }
    long long LastTime(ro_time_type type) override { return type == kRoRenderTime ? lastRender : 0; }
    int OutputFormat(moMediaRecord& out, int) override {
        out.SetInt32(kMoType, static_cast<int>(kMoVideo));
        return 0;
    }
    int CountMarkers() override { return 3; }
    int MarkerAt(int index, long long* start, long long* end, long long* timescale) override {
        static const long long spans[3][2] = {{0, 1000}, {1000, 3000}, {3000, 6000}};
        if (index < 0 || index > 2) return -1;
        *start = spans[index][0];
        *end = spans[index][1];
        *timescale = 1000;
        return 0;
    }
    long long lastRender = -1;
};

TEST(Transitions, StreamMarkersStepForwardBackAndWrap) {
    Rig r;
    const int document = r.add("slides.pdf", {{Video()}});
    const int rendererID = r.assets.GetIDForAssetRenderer(document, 0);
    auto* paged = new PagedRenderer;
    ASSERT_TRUE(r.show.RendererList().InstallRenderer(paged, rendererID, document, false));
    bShot s;
    r.shot(s, document);
    bShot::Layer layer;
    bShot::Channel channel;
    bShot::RenderInfo info;
    ASSERT_EQ(s.LayerByIndex(layer, 0), 0);
    ASSERT_EQ(layer.ChannelA(channel, false), 0);
    ASSERT_EQ(channel.IterateInfo(0, info), 0);

    // The pages do not loop (default action flags 2 would).
    info.SetDefaultActionFlags(1);
    // Without resuming, a fresh start takes the first page.
    info.SetPlayFlags(4);
    paged->lastRender = 3000;
    ASSERT_EQ(r.go(kBeMasterLayerOverlay, s, r.show.AssetIDForCut(), 100, 0), 0);
    bShot first;
    ASSERT_EQ(r.show.GetLiveShot(first, kBeMasterLayerOverlay), 0);
    const int paged0 = r.infos(first.EventID())[0];
    EXPECT_EQ(r.value(paged0, kRoMarker), 0);
    EXPECT_EQ(r.value64(paged0, kRoPlayHead), 0);
    EXPECT_EQ(r.value64(paged0, kRoActionDuration), kSecond);
    info.SetPlayFlags(6);

    // Resuming: the page the renderer last showed is chosen.
    paged->lastRender = 1000;
    ASSERT_EQ(r.go(kBeMasterLayerNormal, s, r.show.AssetIDForCut(), 500, 0), 0);
    bShot live;
    ASSERT_EQ(r.show.GetLiveShot(live, kBeMasterLayerNormal), 0);
    const int started = r.infos(live.EventID())[0];
    auto expect = [&](int marker, long long playhead, long long duration, long long time) {
        EXPECT_EQ(r.value(started, kRoMarker), marker);
        EXPECT_EQ(r.value64(started, kRoPlayHead), playhead);
        EXPECT_EQ(r.value64(started, kRoActionDuration), duration);
        EXPECT_EQ(r.value64(started, kRoActionTime), time);
        EXPECT_EQ(r.value(started, kRoActionFlags), 8);
    };
    expect(1, kSecond, 3 * kSecond, 500);

    paged->lastRender = -1;
    ASSERT_EQ(r.show.MoveMarker(2000, true), 0);
    expect(2, kSecond, 3 * kSecond, 2000);
    ASSERT_EQ(r.show.MoveMarker(3000, true), 0);
    expect(3, 3 * kSecond, 6 * kSecond, 3000);
    // Past the last page nothing starts unless the info loops.
    ASSERT_EQ(r.show.MoveMarker(4000, true), 0);
    expect(3, 3 * kSecond, 6 * kSecond, 3000);
    bShot::RenderInfo liveInfo(started, &r.theater, roEventAccessor::kLockPerCall, nullptr);
    liveInfo.SetDefaultActionFlags(2);
    ASSERT_EQ(r.show.MoveMarker(5000, true), 0);
    expect(0, 0, kSecond, 5000);
    // Back from the first page stays on it.
    ASSERT_EQ(r.show.MoveMarker(6000, false), 0);
    expect(0, 0, kSecond, 6000);
}

TEST(Transitions, WarmingCopiesIntoTheLiveActionContainerAndClearsWhatPlays) {
    Rig r;
    const int movie = r.add("movie.mov", {{Timed(kMoVideo, 2000)}});
    const int still = r.add("still.png", {{Timed(kMoVideo, 1000)}});
    bShot a, b;
    r.shot(a, movie);
    r.shot(b, still);
    ASSERT_EQ(r.go(kBeMasterLayerNormal, a, r.show.AssetIDForCut(), 1000, 0), 0);

    bShot warm;
    ASSERT_EQ(r.show.WarmAndFillLiveActionTimes(4000, b, warm), 0);
    EXPECT_EQ(warm.EventID(), r.show.LiveActionContainer());
    std::vector<int> infos = r.infos(warm.EventID());
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(r.value(infos[0], kRoSourceID), r.assets.GetIDForAssetRenderer(still, 0));
    EXPECT_EQ(r.value64(infos[0], kRoActionTime), 4000);
    EXPECT_EQ(r.value64(infos[0], kRoActionDuration), kSecond);

    // The movie plays live already: its warmed copy plays nothing.
    ASSERT_EQ(r.show.WarmAndFillLiveActionTimes(5000, a, warm), 0);
    infos = r.infos(warm.EventID());
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(r.value(infos[0], kRoSourceID), 0);
}

// A title renderer as far as taking shots live goes: its picture is the
// reference it was last handed; a duplicate keeps the picture it had.
class TitleRenderer : public roRenderer {
public:
    explicit TitleRenderer(std::string text = {}) : text(std::move(text)) {}
    int ClassID() override { return static_cast<int>(z4CC("Bvei")); }
    roRenderer* Duplicate() override { return new TitleRenderer(text); }
    int ChangeReference(const zRecord& reference) override {
        text = reference.AsCString("text", "");
        ++changes;
        return 0;
    }
    std::string text;
    int changes = 0;
};

TEST(Transitions, ALiveTitleKeepsItsPictureWhenItsShotIsEdited) {
    Rig r;
    const int title = r.add("title.veil", {{Video()}});
    const int rendererID = r.assets.GetIDForAssetRenderer(title, 0);
    auto* renderer = new TitleRenderer;
    ASSERT_TRUE(r.show.RendererList().InstallRenderer(renderer, rendererID, title, false));
    bShot s;
    r.shot(s, title);
    bShot::Layer layer;
    bShot::Channel channel;
    ASSERT_EQ(s.LayerByIndex(layer, 0), 0);
    ASSERT_EQ(layer.ChannelA(channel, false), 0);
    auto edit = [&](const char* text) {
        zRecord veil;
        veil.SetCString("text", text);
        ASSERT_EQ(channel.SetVeilRecord(veil), 0);
        channel.IncrementTimestamp();
    };

    edit("Hello");
    ASSERT_EQ(r.go(kBeMasterLayerTitle, s, r.show.AssetIDForCut(), 1000, 0), 0);
    EXPECT_EQ(renderer->text, "Hello") << "handed the shot's title on the way in";
    const int changes = renderer->changes;

    // Unchanged: the live title keeps its renderer.
    ASSERT_EQ(r.go(kBeMasterLayerTitle, s, r.show.AssetIDForCut(), 2000, 0), 0);
    EXPECT_EQ(renderer->changes, changes);
    bShot live;
    ASSERT_EQ(r.show.GetLiveShot(live, kBeMasterLayerTitle), 0);
    ASSERT_EQ(r.infos(live.EventID()).size(), 1u);
    EXPECT_EQ(r.value(r.infos(live.EventID())[0], kRoSourceID), rendererID);

    // Edited and taken live again: the outgoing copy plays a duplicate that
    // still shows "Hello" while the shot's renderer shows the edit.
    edit("World");
    ASSERT_EQ(r.go(kBeMasterLayerTitle, s, r.show.AssetIDForSmooth(), 3000, 500000), 0);
    EXPECT_EQ(renderer->text, "World");
    const int wrapper = r.child(r.container(kBeMasterLayerTitle), 0);
    ASSERT_EQ(r.infos(wrapper).size(), 1u);
    const int duplicateID = r.value(r.infos(wrapper)[0], kRoSourceID);
    EXPECT_NE(duplicateID, rendererID);
    roRenderer* duplicate = nullptr;
    ASSERT_TRUE(r.show.RendererList().BorrowRenderer(duplicateID, &duplicate));
    EXPECT_EQ(static_cast<TitleRenderer*>(duplicate)->text, "Hello");
    r.show.ReturnRenderer(duplicateID);
    ASSERT_EQ(r.show.GetLiveShot(live, kBeMasterLayerTitle), 0);
    EXPECT_EQ(r.value(r.infos(live.EventID())[0], kRoSourceID), rendererID);
}

TEST(Transitions, ReadersNeverSeeAHalfSwitchedLayer) {
    Rig r;
    const int movie = r.add("movie.mov", {{Timed(kMoVideo, 2000), Timed(kMoAudio, 2000)}});
    bShot a;
    r.shot(a, movie);
    const int container = r.container(kBeMasterLayerNormal);
    std::atomic<bool> done{false};
    std::atomic<int> seen{0}, torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            r.theater.LockRead();
            const int count = r.childCount(container);
            r.theater.UnlockRead();
            if (count != 1) ++torn;
            ++seen;
        }
    });
    while (seen.load() == 0)
        std::this_thread::yield();
    // Each switch without a duration adds the new copy, then drops the old;
    // the switches go on until the reader has looked often enough.
    bool switched = true;
    for (int i = 0; switched && i < 100000 && (i < 300 || seen.load() < 1000); ++i)
        switched = r.go(kBeMasterLayerNormal, a, r.show.AssetIDForSmooth(), 1000 + i, 0) == 0;
    done = true;
    reader.join();
    EXPECT_TRUE(switched);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(r.childCount(container), 1);
}

TEST(Transitions, ARendererWithoutATimescaleStartsWithoutALength) {
    Rig r;
    RendererRecipe broken = Timed(kMoVideo, 5000);
    broken.timescale = 0;
    RendererRecipe brokenAudio = broken;
    brokenAudio.kind = kMoAudio;
    const int asset = r.add("broken.mov", {{broken, brokenAudio}});
    bShot s;
    r.shot(s, asset);
    ASSERT_EQ(r.go(kBeMasterLayerNormal, s, r.show.AssetIDForCut(), 1000, 0), 0);
    bShot live;
    ASSERT_EQ(r.show.GetLiveShot(live, kBeMasterLayerNormal), 0);
    const std::vector<int> infos = r.infos(live.EventID());
    ASSERT_EQ(infos.size(), 2u);
    for (int info : infos) {
        EXPECT_EQ(r.value64(info, kRoActionTime), 1000);
        EXPECT_EQ(r.value64(info, kRoActionDuration), 0);
    }
}

} // namespace transitions_test
