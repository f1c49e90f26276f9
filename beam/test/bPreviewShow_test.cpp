// The preview show: one slot per master layer whose link points at an
// archived shot, the super-overlay container made on first use, and preview
// sessions that render the linked shots with the preview's own renderer
// copies, one pass at a time.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "roEventKeys.h"
#include "roRecycleManager.h"
#include "roRenderSession.h"
#include "roRendererList.h"
#include "roTestRenderers.h"
#include "roTheater.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace assets_test;

namespace {

// A painting source whose copies are numbered: "movie", "movie#1", ...
class NumberedPaint : public PaintRenderer {
public:
    NumberedPaint(CallLog* log, std::string base, unsigned char fill, moMediaRecord format, int* copies)
        : PaintRenderer(log, base, fill, std::move(format)), fBase(std::move(base)), fCopies(copies) {}
    roRenderer* Duplicate() override {
        auto* copy = new NumberedPaint(m_log, fBase, m_fill, m_format, fCopies);
        copy->m_name = fBase + "#" + std::to_string(++*fCopies);
        copy->m_gate = m_gate;
        return copy;
    }
    // A title's text, as the channel hands it over.
    int ChangeReference(const zRecord& reference) override {
        text = reference.AsCString("text", "");
        return 0;
    }
    std::string text;

private:
    std::string fBase;
    int* fCopies;
};

// Makes one painting video source per URL, named after the URL.
class PaintMold : public RecipeMold {
public:
    explicit PaintMold(CallLog* log) : fLog(log) {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        *handled = true;
        const std::string url = description.AsCString(kBeURL, "");
        auto* made = new NumberedPaint(fLog, url, 0x10, VideoFormat(16, 4), &copies);
        made->m_gate = gate;
        out.Append(made);
        return 0;
    }
    int copies = 0;
    Gate* gate = nullptr;

private:
    CallLog* fLog;
};

struct PreviewRig {
    CallLog log;
    roRendererFactory factory;
    PaintMold* mold = new PaintMold(&log);
    bAssetManager* assets;
    roTheater theater{1000000};
    Ref<roBufferGroup> group;
    Ref<CanvasDevice> device{&log, VideoFormat(16, 4)};
    Ref<MixRenderer> mixer{&log, "mix"};

    PreviewRig() {
        mold->AddRef();
        factory.InstallRenderer(mold);
        assets = new bAssetManager(&factory);
        device->m_mixer = mixer.get();
    }
    ~PreviewRig() {
        delete assets;
        mold->Release();
    }
    PreviewRig(const PreviewRig&) = delete;
    PreviewRig& operator=(const PreviewRig&) = delete;

    int add(const char* url) {
        int id = 0;
        EXPECT_EQ(assets->AddAsset(Describe("file", url, url), &id, nullptr, false), 0) << url;
        return id;
    }
    // An archived shot of the show with one layer whose channel A plays the asset.
    int shot(bTheaterShow& show, bShot& s, int asset) {
        EXPECT_EQ(show.CreateNewShot(s, false), 0);
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(s.CreateLayer(layer), 0);
        EXPECT_EQ(layer.ChannelA(channel, true), 0);
        EXPECT_EQ(show.SetAssetToChannel(asset, channel, 6), 0);
        return s.EventID();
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
    int value(int event, unsigned key) {
        const zRecord* r = record(event);
        return r ? r->AsInt32(key, 0) : -12345;
    }
    // The sources a pass rendered, in order.
    std::string pass(roRenderSession& session) {
        log.clear();
        EXPECT_EQ(session.PrepareAndRender(0, 0), 0);
        std::string sources;
        for (const std::string& call : log.calls())
            if (call.compare(0, 7, "render:") == 0 && call != "render:mix")
                sources += (sources.empty() ? "" : " ") + call.substr(7);
        return sources;
    }
};

TEST(PreviewShow, EachMasterLayerHoldingShotsHasASlotThatLinksToAShot) {
    PreviewRig r;
    bTheaterShow live(*r.assets, nullptr, r.theater);
    bShot a, b;
    r.shot(live, a, r.add("a.mov"));
    r.shot(live, b, r.add("b.mov"));
    int area = 0;
    {
        bPreviewShow preview(*r.assets, nullptr, r.theater);
        area = preview.SlotArea();
        ASSERT_NE(area, 0);
        EXPECT_FALSE(preview.ShouldLockWriteWhenBorrowRenderer());
        ASSERT_EQ(r.childCount(area), bPreviewShow::kSlotCount);
        for (unsigned s = 0; s < bPreviewShow::kSlotCount; ++s) {
            const int slot = r.child(area, s);
            EXPECT_EQ(slot, preview.Slot(static_cast<int>(s)));
            EXPECT_EQ(r.value(slot, kRoEventType), kRoEventGroup);
            EXPECT_EQ(r.value(slot, kRoZOrder), static_cast<int>(s));
            ASSERT_EQ(r.childCount(slot), 1);
            EXPECT_EQ(r.value(r.child(slot, 0), kRoEventType), kRoEventLink);
        }

        // Nothing is previewed yet.
        for (be_master_layer layer : kBeShotMasterLayers) {
            bShot view(a);
            EXPECT_EQ(preview.PreviewOriginalShotIDOnLayer(view, layer), -1) << layer;
            EXPECT_EQ(view.EventID(), 0) << layer;
        }
        EXPECT_EQ(preview.FindLayerForPreviewShotID(0, nullptr), -1) << "an empty slot previews no shot";

        const struct {
            int layer;
            int slot; // by z-order; -1 for none
        } layers[] = {{7, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {5, 5}, {6, -1}, {0, -1}, {8, -1}, {-1, -1}};
        for (const auto& l : layers) {
            SCOPED_TRACE(l.layer);
            const int liveShot = r.child(live.MasterLayerContainer(l.layer), 0);
            ASSERT_EQ(preview.SetPreviewShot(a, l.layer), l.slot < 0 ? -1 : 0);
            bShot link;
            EXPECT_EQ(preview.PreviewShotForLayer(link, l.layer), l.slot < 0 ? -1 : 0);
            int found = 0;
            if (l.slot < 0) {
                EXPECT_EQ(link.EventID(), 0);
                continue;
            }
            const int slot = r.child(area, static_cast<unsigned>(l.slot));
            EXPECT_EQ(link.EventID(), r.child(slot, 0));
            EXPECT_EQ(link.LockMode(), roEventAccessor::kLockPerCall);
            EXPECT_EQ(r.value(link.EventID(), kRoLinkedToID), a.EventID());
            bShot view;
            ASSERT_EQ(preview.PreviewOriginalShotIDOnLayer(view, l.layer), 0);
            EXPECT_EQ(view.EventID(), a.EventID());
            EXPECT_EQ(view.LockMode(), roEventAccessor::kLockPerCall);
            ASSERT_EQ(preview.FindLayerForPreviewShotID(a.EventID(), &found), 0);
            EXPECT_EQ(found, l.layer);
            // The live container is left alone.
            EXPECT_EQ(r.child(live.MasterLayerContainer(l.layer), 0), liveShot);
            ASSERT_EQ(preview.SetPreviewShot(b, l.layer), 0);
            EXPECT_EQ(preview.FindLayerForPreviewShotID(a.EventID(), &found), -1);
        }
        // Every slot now shows b; the first layer in walking order is named.
        int found = 0;
        ASSERT_EQ(preview.FindLayerForPreviewShotID(b.EventID(), &found), 0);
        EXPECT_EQ(found, kBeMasterLayerOverlay);
        EXPECT_EQ(preview.FindLayerForPreviewShotID(b.EventID(), nullptr), 0);
        // Emptying a slot.
        bShot none;
        for (be_master_layer layer : {kBeMasterLayerOverlay, kBeMasterLayerNormal})
            ASSERT_EQ(preview.SetPreviewShot(none, layer), 0);
        ASSERT_EQ(preview.FindLayerForPreviewShotID(b.EventID(), &found), 0);
        EXPECT_EQ(found, kBeMasterLayerUnderlay);
        bShot view;
        EXPECT_EQ(preview.PreviewOriginalShotIDOnLayer(view, kBeMasterLayerNormal), -1);
    }
    ASSERT_NE(r.record(area), nullptr) << "the slot area stays in the theater";
    EXPECT_EQ(r.childCount(area), bPreviewShow::kSlotCount);
}

TEST(PreviewShow, TheSuperOverlayContainerIsMadeOnceInTheSlotArea) {
    PreviewRig r;
    bTheaterShow live(*r.assets, nullptr, r.theater);
    bPreviewShow preview(*r.assets, nullptr, r.theater);
    const int area = preview.SlotArea();
    const int first = preview.GetSuperOverlayContainer();
    ASSERT_NE(first, 0);
    EXPECT_EQ(preview.GetSuperOverlayContainer(), first);
    EXPECT_NE(first, live.GetSuperOverlayContainer());
    EXPECT_EQ(r.record(first)->Parent()->RecordID(), area);
    EXPECT_EQ(r.value(first, kRoEventType), kRoEventGroup);
    EXPECT_EQ(r.childCount(area), bPreviewShow::kSlotCount + 1);
}

TEST(PreviewShow, SessionsRenderThePreviewedShotsWithThePreviewsOwnCopies) {
    PreviewRig r;
    bTheaterShow live(*r.assets, nullptr, r.theater);
    const int movieAsset = r.add("movie"), stillAsset = r.add("still");
    bShot movie, still;
    r.shot(live, movie, movieAsset);
    r.shot(live, still, stillAsset);
    bTheaterShow::be_transition_layers request;
    request.layer[0] = {kBeMasterLayerNormal, &movie, live.AssetIDForCut(), false};
    ASSERT_EQ(live.Transition(0, 0, request, 0, nullptr), 0);
    const int rendererID = r.assets->GetIDForAssetRenderer(movieAsset, 0);

    bPreviewShow preview(*r.assets, nullptr, r.theater);
    EXPECT_NE(&preview.RendererList(), &live.RendererList());
    EXPECT_EQ(roRecycleManager::Default()->RegistrationCount(preview.RendererList(), r.theater), 1);
    roRenderSession* session = preview.CreateSession(*r.group, *r.device, nullptr, 64);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(r.pass(*session), "") << "nothing previewed: nothing rendered";

    // The live show plays its copy; the preview makes one of its own for its pass.
    ASSERT_EQ(preview.SetPreviewShot(movie, kBeMasterLayerNormal), 0);
    EXPECT_EQ(preview.RendererList().Count(), 0);
    const std::string previewed = r.pass(*session);
    roRenderer* own = nullptr;
    ASSERT_TRUE(preview.RendererList().BorrowRenderer(rendererID, &own));
    preview.RendererList().ReturnRenderer(rendererID);
    roRenderer* liveCopy = nullptr;
    ASSERT_TRUE(live.RendererList().BorrowRenderer(rendererID, &liveCopy));
    live.RendererList().ReturnRenderer(rendererID);
    EXPECT_NE(own, liveCopy);
    EXPECT_EQ(previewed, static_cast<PaintRenderer*>(own)->m_name);
    EXPECT_NE(previewed, static_cast<PaintRenderer*>(liveCopy)->m_name);

    // Layers are drawn by their slots' z-order: the overlay above the normal layer.
    ASSERT_EQ(preview.SetPreviewShot(still, kBeMasterLayerOverlay), 0);
    const std::string both = r.pass(*session);
    EXPECT_EQ(both.substr(0, previewed.size()), previewed);
    EXPECT_NE(both.find("still#"), std::string::npos) << both;
    bShot none;
    ASSERT_EQ(preview.SetPreviewShot(none, kBeMasterLayerNormal), 0);
    const std::string stillOnly = r.pass(*session);
    EXPECT_EQ(stillOnly.find("movie"), std::string::npos) << stillOnly;
    EXPECT_NE(stillOnly.find("still#"), std::string::npos) << stillOnly;

    // The live show's own session still plays the live movie only.
    roRenderSession* liveSession = live.CreateSession(*r.group, *r.device, nullptr, 0);
    EXPECT_EQ(r.pass(*liveSession), static_cast<PaintRenderer*>(liveCopy)->m_name);
    delete liveSession;
    delete session;
}

TEST(PreviewShow, EachPassHandsThePreviewedTitlesTheirTextFirst) {
    PreviewRig r;
    bTheaterShow live(*r.assets, nullptr, r.theater);
    const int titleAsset = r.add("title");
    bShot title;
    r.shot(live, title, titleAsset);
    bShot::Layer layer;
    bShot::Channel channel;
    ASSERT_EQ(title.LayerByIndex(layer, 0), 0);
    ASSERT_EQ(layer.ChannelA(channel, false), 0);
    auto edit = [&](const char* text) {
        zRecord veil;
        veil.SetCString("text", text);
        ASSERT_EQ(channel.SetVeilRecord(veil), 0);
    };
    bPreviewShow preview(*r.assets, nullptr, r.theater);
    roRenderSession* session = preview.CreateSession(*r.group, *r.device, nullptr, 0);
    ASSERT_EQ(preview.SetPreviewShot(title, kBeMasterLayerTitle), 0);
    const int rendererID = r.assets->GetIDForAssetRenderer(titleAsset, 0);
    auto previewCopy = [&]() -> NumberedPaint* {
        roRenderer* own = nullptr;
        if (!preview.RendererList().BorrowRenderer(rendererID, &own)) return nullptr;
        preview.RendererList().ReturnRenderer(rendererID);
        return static_cast<NumberedPaint*>(own);
    };

    for (const char* text : {"Kick-off", "Half time"}) {
        edit(text);
        const std::string rendered = r.pass(*session);
        NumberedPaint* copy = previewCopy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(rendered, copy->m_name);
        EXPECT_EQ(copy->text, text);
    }
    delete session;
}

// The preview's ticker resolves the previewed shots' renderers while the main
// thread copies shots in the same theater: the preview reads the timeline
// under the theater's read lock (the thread sanitizer's build reports a read
// that does not).
TEST(PreviewShow, ResolvingTheRenderersWhileTheLiveShowCopiesShotsReadsUnderTheLock) {
    PreviewRig r;
    bTheaterShow live(*r.assets, nullptr, r.theater);
    const int asset = r.add("movie");
    bShot shot;
    r.shot(live, shot, asset);
    bPreviewShow preview(*r.assets, nullptr, r.theater);
    ASSERT_EQ(preview.SetPreviewShot(shot, kBeMasterLayerTitle), 0);
    std::atomic<bool> copying{true};
    std::atomic<int> passes{0};
    std::thread ticker([&] {
        while (copying || passes == 0) {
            preview.ResolveAllLayerRenderers();
            ++passes;
        }
    });
    int copied = 0;
    for (int i = 0; i < 200; ++i) {
        bShot copy;
        if (live.DuplicateShot(shot, copy) == 0) ++copied;
    }
    copying = false;
    ticker.join();
    EXPECT_EQ(copied, 200);
    const int rendererID = r.assets->GetIDForAssetRenderer(asset, 0);
    roRenderer* own = nullptr;
    EXPECT_TRUE(preview.RendererList().BorrowRenderer(rendererID, &own))
        << "the preview has no copy of its own";
    if (own) preview.RendererList().ReturnRenderer(rendererID);
}

TEST(PreviewShow, TwoSessionsOfOnePreviewTakeTurns) {
    PreviewRig r;
    Gate gate;
    GateOpener opener{gate};
    r.mold->gate = &gate;
    bTheaterShow live(*r.assets, nullptr, r.theater);
    bShot movie;
    r.shot(live, movie, r.add("movie"));
    bPreviewShow preview(*r.assets, nullptr, r.theater);
    ASSERT_EQ(preview.SetPreviewShot(movie, kBeMasterLayerNormal), 0);
    // The second view draws into buffers and a device of its own, so only
    // the preview itself could keep the two passes apart.
    Ref<roBufferGroup> otherGroup;
    Ref<CanvasDevice> otherDevice{&r.log, VideoFormat(16, 4)};
    otherDevice->m_mixer = r.mixer.get();
    roRenderSession* monitor = preview.CreateSession(*r.group, *r.device, nullptr, 0);
    roRenderSession* second = preview.CreateSession(*otherGroup, *otherDevice, nullptr, 0);

    gate.close();
    std::thread first([&] { monitor->PrepareAndRender(0, 0); });
    ASSERT_TRUE(gate.waitForHeld());
    std::atomic<bool> secondDone{false};
    std::thread other([&] {
        second->PrepareAndRender(0, 0);
        secondDone = true;
    });
    // While the monitor's pass is held inside its renderer, the second view's
    // pass does not reach it.
    for (int i = 0; i < 50 && gate.arrivals() == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(gate.arrivals(), 1);
    EXPECT_FALSE(secondDone.load());
    gate.open();
    first.join();
    other.join();
    EXPECT_EQ(gate.arrivals(), 2);
    EXPECT_TRUE(secondDone.load());
    delete monitor;
    delete second;
}

} // namespace
