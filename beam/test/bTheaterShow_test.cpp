// Shows over a theater and an asset manager: the master-layer containers a
// show builds or finds, shots in the archive, live shots and transitions,
// filter events, renderers borrowed from the asset manager into the show's
// own list, assets set into channels and reassigned, and shot change signals.
// The shot editor's areas and the duplicating renderer lists come last.
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bRendererList.h"
#include "bShot.h"
#include "bShotEditShow.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "bTheaterShowList.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roEventKeys.h"
#include "roRecycleManager.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "zList.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace assets_test;

namespace {

struct ShowRig {
    FactoryRig factory;
    bAssetManager assets{&factory.factory};
    roTheater theater{1000000};

    RecipeMold& mold() { return *factory.mold; }
    int add(const char* url, SourceRecipe recipe, const char* uniqueID = nullptr) {
        mold().Set(url, std::move(recipe));
        int id = 0;
        EXPECT_EQ(assets.AddAsset(Describe("file", url, url, uniqueID), &id, nullptr, false), 0) << url;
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
    int value(int event, unsigned key) {
        const zRecord* r = record(event);
        return r ? r->AsInt32(key, 0) : -12345;
    }
};

// A shot in the archive with one layer and its channel A.
struct ChannelRig {
    bShot shot;
    bShot::Layer layer;
    bShot::Channel channel;
    explicit ChannelRig(bTheaterShow& show) {
        EXPECT_EQ(show.CreateNewShot(shot, false), 0);
        EXPECT_EQ(shot.CreateLayer(layer), 0);
        EXPECT_EQ(layer.ChannelA(channel, true), 0);
    }
    std::vector<int> infoSources() {
        std::vector<int> out;
        bShot::RenderInfo info;
        for (int n = 0; channel.IterateInfo(n, info) == 0; ++n)
            out.push_back(info.SourceID());
        return out;
    }
    int infoValue(int n, unsigned key) {
        bShot::RenderInfo info;
        return channel.IterateInfo(n, info) == 0 ? info.AsInt32(key, 0) : -1;
    }
};

bool listed(roRendererList& list, int key, int* assetID = nullptr) {
    roRenderer* r = nullptr;
    int k = 0, a = 0;
    for (unsigned i = 0; list.RendererAt(i, &r, &k, &a); ++i)
        if (k == key) {
            if (assetID) *assetID = a;
            return true;
        }
    return false;
}

TEST(TheaterShow, BuildsTheMasterLayersOnceAndASecondShowSharesThem) {
    ShowRig r;
    const int live = r.theater.LiveContainer();
    {
        bTheaterShow show(r.assets, nullptr, r.theater);
        ASSERT_EQ(r.childCount(live), 7);
        const int zorders[] = {1, 110, 100, -100, -101, -101, 111};
        for (unsigned i = 0; i < 7; ++i) {
            const int container = r.child(live, i);
            EXPECT_EQ(r.value(container, kRoZOrder), zorders[i]) << i;
            EXPECT_EQ(r.value(container, kRoEventType), kRoEventGroup);
            ASSERT_EQ(r.childCount(container), 1) << "the initial live shot";
            EXPECT_EQ(r.value(r.child(container, 0), kRoEventType), kRoEventGroup);
        }
        // Master layer numbers to the containers' order of making.
        const struct {
            int layer;
            unsigned position;
        } layers[] = {{1, 2}, {2, 0}, {3, 3}, {4, 4}, {5, 1}, {6, 6}, {7, 5}};
        for (const auto& l : layers)
            EXPECT_EQ(show.MasterLayerContainer(l.layer), r.child(live, l.position)) << l.layer;
        EXPECT_EQ(show.MasterLayerContainer(0), 0);
        EXPECT_EQ(show.MasterLayerContainer(8), 0);
        EXPECT_EQ(show.GetSuperOverlayContainer(), r.child(live, 6));

        // The special transitions, added once.
        ASSERT_NE(show.AssetIDForCut(), 0);
        ASSERT_NE(show.AssetIDForSmooth(), 0);
        EXPECT_EQ(r.assets.FindAssetForUniqueID("-- CUT --"), show.AssetIDForCut());
        EXPECT_EQ(r.assets.FindAssetForUniqueID("-- SMOOTH --"), show.AssetIDForSmooth());
        be_media_type type{};
        ASSERT_EQ(r.assets.GetAssetMediaType(show.AssetIDForCut(), &type), 0);
        EXPECT_EQ(type, kBeMediaSpecialTransition);
        const int assetCount = r.assets.CountAssets(0);

        ASSERT_NE(show.GetChromaConfigRecord(), nullptr);
        int chroma = 0;
        ASSERT_TRUE(r.theater.GetNamedSharedConfiguratonRecord(chroma, "chroma_key_data", false));
        EXPECT_EQ(show.ChromaConfigID(), chroma);
        EXPECT_FLOAT_EQ(show.OutputAspectRatio(), 1.5f);

        bTheaterShow icons(r.assets, nullptr, r.theater);
        EXPECT_EQ(r.childCount(live), 7) << "no new containers";
        for (int layer = 1; layer <= 7; ++layer)
            EXPECT_EQ(icons.MasterLayerContainer(layer), show.MasterLayerContainer(layer));
        EXPECT_NE(icons.LiveActionContainer(), show.LiveActionContainer());
        EXPECT_NE(icons.LiveActionContainer(), 0);
        EXPECT_EQ(icons.AssetIDForCut(), show.AssetIDForCut());
        EXPECT_EQ(r.assets.CountAssets(0), assetCount);
        EXPECT_EQ(icons.ChromaConfigID(), chroma);
        EXPECT_NE(&icons.RendererList(), &show.RendererList());

        bTheaterShowList* active = bTheaterShow::ActiveTheaterShows();
        EXPECT_TRUE(active->Contains(&show));
        EXPECT_TRUE(active->Contains(&icons));
        EXPECT_EQ(roRecycleManager::Default()->RegistrationCount(show.RendererList(), r.theater), 1);
    }
    EXPECT_EQ(r.childCount(live), 7) << "the theater keeps its events";
    bTheaterShowList* active = bTheaterShowList::Get(false);
    if (active) {
        EXPECT_EQ(active->Count(), 0);
    }
}

TEST(TheaterShow, ShotsAreCreatedCopiedAndDeletedInTheArchive) {
    ShowRig r;
    bTheaterShow show(r.assets, nullptr, r.theater);
    EXPECT_EQ(show.ShotCount(), 0);
    bShot first, second, loose;
    ASSERT_EQ(show.CreateNewShot(first, false), 0);
    ASSERT_EQ(show.CreateNewShot(second, false), 0);
    ASSERT_EQ(show.CreateNewShot(loose, true), 0);
    EXPECT_EQ(show.ShotCount(), 2) << "an auxiliary shot is not in the archive";
    EXPECT_EQ(first.EventType(), kRoEventGroup);
    bShot at;
    ASSERT_EQ(show.ShotAt(1, at), 0);
    EXPECT_EQ(at.EventID(), second.EventID());
    EXPECT_EQ(show.ShotAt(2, at), -1);
    EXPECT_EQ(show.ShotAt(-1, at), -1);

    bShot::Layer layer;
    ASSERT_EQ(first.CreateLayer(layer), 0);
    layer.SetZOrder(42, false);
    first.SetAssetID(9);
    bShot copy;
    ASSERT_EQ(show.DuplicateShot(first, copy), 0);
    EXPECT_EQ(show.ShotCount(), 3);
    EXPECT_EQ(copy.AssetID(), 9);
    bShot::Layer copied;
    ASSERT_EQ(copy.LayerByIndex(copied, 0), 0);
    EXPECT_NE(copied.EventID(), layer.EventID()) << "a copy of the tree, not the same events";
    EXPECT_EQ(copied.ZOrder(), 42);

    // A shot of another theater is a source, never a destination.
    roTheater other(1000000);
    int foreign = 0;
    other.LockWrite();
    other.AddEvent(kRoEventGroup, other.ArchiveContainer(), &foreign);
    other.SetInt32Property(foreign, kRoZOrder, 7);
    other.UnlockWrite();
    bShot outside(foreign, &other, roEventAccessor::kLockPerCall, nullptr);
    EXPECT_EQ(show.CopyShot(first, outside), -1);
    ASSERT_EQ(show.CopyShot(outside, second), 0);
    EXPECT_EQ(second.ZOrder(), 7);
    bShot unbound;
    EXPECT_EQ(show.CopyShot(unbound, second), -1);

    bShot found;
    EXPECT_EQ(show.GetShotForID(copy.EventID(), found), 0);
    EXPECT_EQ(found.EventID(), copy.EventID());
    EXPECT_EQ(show.GetShotForID(999999, found), -1);
    EXPECT_EQ(found.EventID(), copy.EventID()) << "unchanged";
    EXPECT_EQ(show.DeleteShot(copy.EventID()), 0);
    EXPECT_EQ(show.DeleteShot(copy.EventID()), -1);
    EXPECT_EQ(show.ShotCount(), 2);
}

TEST(TheaterShow, LiveShotsFollowTheContainersAndTheirArchivedShots) {
    ShowRig r;
    bTheaterShow show(r.assets, nullptr, r.theater);
    const int normal = show.MasterLayerContainer(kBeMasterLayerNormal);
    const int initial = r.child(normal, 0);

    // One child, a half-built transition with two, a running one with three.
    int extra[2] = {};
    const struct {
        int children;
        int expected;
    } cases[] = {{1, 0}, {2, 0}, {3, 1}};
    for (const auto& c : cases) {
        r.theater.LockWrite();
        while (r.childCount(normal) < c.children)
            r.theater.AddEvent(kRoEventGroup, normal, &extra[r.childCount(normal) - 1]);
        r.theater.UnlockWrite();
        bShot live;
        ASSERT_EQ(show.GetLiveShot(live, kBeMasterLayerNormal), 0);
        EXPECT_EQ(live.EventID(), r.child(normal, static_cast<unsigned>(c.expected))) << c.children;
    }
    bShot kept;
    ASSERT_EQ(show.GetLiveShot(kept, kBeMasterLayerTitle), 0);
    const int title = kept.EventID();
    EXPECT_EQ(show.GetLiveShot(kept, 8), -1);
    EXPECT_EQ(kept.EventID(), title) << "an unknown layer leaves the shot alone";

    // The incoming shot of the running transition came from archived shot 55.
    r.theater.SetInt32Property(extra[0], kBeArchivedShotID, 55);
    r.theater.SetInt32Property(initial, kBeArchivedShotID, 44);
    EXPECT_EQ(show.OriginalShotIDOnLayer(kBeMasterLayerNormal), 55);
    EXPECT_EQ(show.OriginalShotIDOnLayer(kBeMasterLayerOverlay), 0);
    EXPECT_EQ(show.FindLayerForLiveShotID(55), kBeMasterLayerNormal);
    EXPECT_EQ(show.FindLayerForLiveShotID(44), 0) << "the outgoing shot is not live";

    // The super overlay is never searched; live audio sources are.
    r.theater.SetInt32Property(r.child(show.MasterLayerContainer(6), 0), kBeArchivedShotID, 66);
    r.theater.SetInt32Property(r.child(show.MasterLayerContainer(7), 0), kBeArchivedShotID, 66);
    EXPECT_EQ(show.FindLayerForLiveShotID(66), kBeMasterLayerLiveAudioSources);
    EXPECT_EQ(show.FindLayerForLiveShotID(0), 0);

    bShot::Layer overlay, again;
    ASSERT_EQ(show.GetSuperOverlayLayer(overlay), 0);
    EXPECT_EQ(overlay.ZOrder(), 5);
    ASSERT_EQ(show.GetSuperOverlayLayer(again), 0);
    EXPECT_EQ(again.EventID(), overlay.EventID());
}

TEST(TheaterShow, FiltersAreOneEventPerFilterAssetBelowEverything) {
    ShowRig r;
    bTheaterShow show(r.assets, nullptr, r.theater);
    const int blur = r.add("blur", {{Video()}}, "blur-id");
    ASSERT_NE(blur, 0);
    bShot shot;
    ASSERT_EQ(show.CreateNewShot(shot, false), 0);
    const int rendererID = r.assets.GetIDForAssetRenderer(blur, 0);

    EXPECT_FALSE(show.HasFilter("blur-id", shot));
    ASSERT_EQ(show.AppendFilter("blur-id", shot), 0);
    ASSERT_EQ(show.AppendFilter("blur-id", shot), 0);
    ASSERT_EQ(r.childCount(shot.EventID()), 1) << "appended twice, one filter";
    const int filter = r.child(shot.EventID(), 0);
    EXPECT_EQ(r.value(filter, kRoEventType), kRoEventFilter);
    EXPECT_EQ(r.value(filter, kRoZOrder), -10000000);
    EXPECT_EQ(r.value(filter, kRoSourceID), rendererID);
    EXPECT_STREQ(r.record(filter)->AsCString(kRoUniqueID, ""), "blur-id");
    EXPECT_TRUE(show.HasFilter("blur-id", shot));
    EXPECT_TRUE(listed(show.RendererList(), rendererID)) << "the filter's renderer is the show's now";

    // Unknown filters and filters without a renderer add nothing.
    EXPECT_EQ(show.AppendFilter("nothing-id", shot), -1);
    EXPECT_EQ(show.AppendFilter("-- CUT --", shot), -1) << "a transition without renderers";
    EXPECT_EQ(r.childCount(shot.EventID()), 1);

    EXPECT_EQ(show.RemoveFilter("blur-id", shot), 0);
    EXPECT_FALSE(show.HasFilter("blur-id", shot));
    EXPECT_EQ(show.RemoveFilter("blur-id", shot), -1);
    EXPECT_EQ(r.childCount(shot.EventID()), 0);
}

TEST(TheaterShow, AssetsGoIntoChannelsByMediaMask) {
    ShowRig r;
    bTheaterShow show(r.assets, nullptr, r.theater);
    const int movie = r.add("movie.mov", {{Video(), Audio()}});
    const int other = r.add("other.mov", {{Video(), Audio()}});
    const int still = r.add("still.png", {{Video()}});
    const int movieVideo = r.assets.GetIDForAssetRenderer(movie, 0);
    const int movieAudio = r.assets.GetIDForAssetRenderer(movie, 1);
    const int otherAudio = r.assets.GetIDForAssetRenderer(other, 1);
    ChannelRig c(show);

    ASSERT_EQ(show.SetAssetToChannel(movie, c.channel, 6), 0);
    EXPECT_EQ(c.channel.AssetID(), movie);
    EXPECT_EQ(c.infoSources(), (std::vector<int>{movieVideo, movieAudio}));
    EXPECT_EQ(c.infoValue(0, kRoMediaType), static_cast<int>(kMoVideo));
    EXPECT_EQ(c.infoValue(1, kRoMediaType), static_cast<int>(kMoAudio));
    EXPECT_EQ(c.infoValue(0, kRoChannelID), 1);
    EXPECT_TRUE(listed(show.RendererList(), movieVideo));
    EXPECT_TRUE(listed(show.RendererList(), movieAudio));
    bShot::RenderInfo info;
    ASSERT_EQ(c.channel.IterateInfo(1, info), 0);
    moMediaRecord format;
    ASSERT_EQ(show.OutputFormatFor(info, format), 0);
    EXPECT_EQ(static_cast<unsigned>(format.MediaType()), kMoAudio);
    bShot::RenderInfo empty;
    EXPECT_EQ(show.OutputFormatFor(empty, format), -1);

    // A source id resolved on its own is installed and stays borrowed.
    const int stillVideo = r.assets.GetIDForAssetRenderer(still, 0);
    EXPECT_FALSE(listed(show.RendererList(), stillVideo));
    roRenderer* resolved = show.ResolveAssetSourceID(still, stillVideo);
    ASSERT_NE(resolved, nullptr);
    show.ReturnRenderer(stillVideo);
    EXPECT_TRUE(listed(show.RendererList(), stillVideo));

    // The audio panel's mask: the video info keeps what it held.
    ASSERT_EQ(show.SetAssetToChannel(other, c.channel, 2), 0);
    EXPECT_EQ(c.channel.AssetID(), other);
    EXPECT_EQ(c.infoSources(), (std::vector<int>{movieVideo, otherAudio}));

    // Fewer renderers: the infos past them are cleared.
    ASSERT_EQ(show.SetAssetToChannel(still, c.channel, 6), 0);
    EXPECT_EQ(c.infoSources(), (std::vector<int>{r.assets.GetIDForAssetRenderer(still, 0), 0}));

    // Asset 0 empties the channel and answers -1.
    c.channel.SetUniqueID("old");
    EXPECT_EQ(show.SetAssetToChannel(0, c.channel, 6), -1);
    EXPECT_EQ(c.channel.AssetID(), 0);
    EXPECT_EQ(c.channel.UniqueID(), nullptr);
    EXPECT_EQ(c.infoSources(), (std::vector<int>{0, 0}));

    // A channel without an id, an unknown asset.
    bShot::Channel bare;
    ASSERT_EQ(c.layer.AddChannel(bare), true);
    bare.SetChannelID(0, false);
    EXPECT_EQ(show.SetAssetToChannel(movie, bare, 6), -1);
    EXPECT_EQ(bare.AssetID(), 0);
    EXPECT_EQ(show.SetAssetToChannel(987654, c.channel, 6), -1);
}

TEST(TheaterShow, ATitleChannelHandsItsVeilToTheRenderer) {
    ShowRig r;
    bTheaterShow show(r.assets, nullptr, r.theater);
    const int title = r.add("title", {{Video()}});
    ChannelRig c(show);
    zRecord veil;
    veil.SetCString("reference", "Hello");
    ASSERT_EQ(c.channel.SetVeilRecord(veil), 0);
    const int before = c.channel.Timestamp();
    ASSERT_EQ(show.SetAssetToChannel(title, c.channel, 6), 0);
    const auto made = r.mold().Made("title");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->ChangedTo(), "Hello");
    EXPECT_EQ(c.channel.Timestamp(), before + 1);

    // Resolving a shot in a show that has none of its renderers yet installs
    // them and hands the veil over again; so for its filters.
    const int blur = r.add("blur", {{Video()}}, "blur-id");
    ASSERT_EQ(show.AppendFilter("blur-id", c.layer), 0);
    veil.SetCString("reference", "Again");
    ASSERT_EQ(c.channel.SetVeilRecord(veil), 0);
    bTheaterShow icons(r.assets, nullptr, r.theater);
    EXPECT_EQ(icons.RendererList().Count(), 0);
    ASSERT_EQ(icons.ResolveShotRenderers(c.shot), 0);
    EXPECT_TRUE(listed(icons.RendererList(), r.assets.GetIDForAssetRenderer(title, 0)));
    EXPECT_TRUE(listed(icons.RendererList(), r.assets.GetIDForAssetRenderer(blur, 0)));
    EXPECT_EQ(made[0]->ChangedTo(), "Again");
    bShot unbound;
    EXPECT_EQ(icons.ResolveShotRenderers(unbound), -1);
}

TEST(TheaterShow, AnUnlinkedAssetsRendererMakesWayForTheMissingPicture) {
    ShowRig r;
    r.mold().Set("/pictures/missing.png", {{Video()}});
    ASSERT_EQ(r.assets.SetUpMissingImage("/pictures/missing.png"), 0);
    bTheaterShow show(r.assets, nullptr, r.theater);
    const int cam = r.add("cam", {{Video()}});
    const int rendererID = r.assets.GetIDForAssetRenderer(cam, 0);
    roRenderer* first = show.borrow_renderer(rendererID, cam, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, r.mold().Made("cam")[0]);
    show.ReturnRenderer(rendererID);

    zRecord unlinked;
    bAssetAccessor(&unlinked).SetUnLinked(true);
    ASSERT_EQ(r.assets.UpdateAssetInformation(cam, unlinked), 0);
    roRenderer* now = show.borrow_renderer(rendererID, cam, 0);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(r.assets.IsMissingRenderer(now));
    show.ReturnRenderer(rendererID);
    int assetID = 0;
    EXPECT_TRUE(listed(show.RendererList(), rendererID, &assetID));
    EXPECT_EQ(assetID, cam);

    EXPECT_EQ(show.borrow_renderer(0, cam, 0), nullptr);
    EXPECT_EQ(show.borrow_renderer(rendererID + 1000, 424242, 0), nullptr);
}

TEST(TheaterShow, ReassignedAssetsNameTheShotsTheyChanged) {
    ShowRig r;
    bTheaterShow show(r.assets, nullptr, r.theater);
    const int oldAsset = r.add("old.mov", {{Video()}});
    const int newAsset = r.add("new.mov", {{Video()}});
    const int untouched = r.add("keep.mov", {{Video()}});
    ChannelRig a(show), b(show);
    a.shot.SetAssetID(101);
    b.shot.SetAssetID(102);
    ASSERT_EQ(show.SetAssetToChannel(oldAsset, a.channel, 6), 0);
    ASSERT_EQ(show.SetAssetToChannel(untouched, b.channel, 6), 0);
    bShot::Channel second;
    ASSERT_EQ(a.layer.ChannelB(second, true), 0);
    ASSERT_EQ(show.SetAssetToChannel(oldAsset, second, 6), 0);

    const int pairs[] = {oldAsset, newAsset, newAsset, untouched};
    zList<int> changed;
    EXPECT_EQ(show.ReassignAssets(pairs, 2, changed), 0);
    std::vector<int> shots;
    for (auto* e = changed.Head(); e; e = e->Next())
        shots.push_back(e->Value());
    EXPECT_EQ(shots, std::vector<int>{101}) << "once per shot, and the first matching pair only";
    EXPECT_EQ(a.channel.AssetID(), newAsset);
    EXPECT_EQ(second.AssetID(), newAsset);
    EXPECT_EQ(a.infoSources(), std::vector<int>{r.assets.GetIDForAssetRenderer(newAsset, 0)});
    EXPECT_EQ(b.channel.AssetID(), untouched);
}

TEST(TheaterShow, ShotChangeSignalsBumpTheTimestamp) {
    ShowRig r;
    bTheaterShow show(r.assets, nullptr, r.theater);
    bShot shot;
    ASSERT_EQ(show.CreateNewShot(shot, false), 0);
    int value = 0;
    ASSERT_EQ(show.Shot_SignalChange(shot.EventID(), &value), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(show.Shot_SignalChange(shot.EventID(), &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(shot.Timestamp(), 2);
    value = 77;
    EXPECT_EQ(show.Shot_SignalChange(0, &value), -1);
    EXPECT_EQ(show.Shot_SignalChange(999999, &value), -1);
    EXPECT_EQ(value, 77);
}

class CountingObserver : public zObserver {
public:
    void HandleMessage(unsigned int, zRecord*, zRecord*, zRecord*) override { ++heard; }
    int heard = 0;
};

// Drains the handler; how many messages it delivered.
int drain(zObserverHandler& handler) {
    int n = 0;
    while (handler.ObserveOneMessage() == 0)
        ++n;
    return n;
}

TEST(TheaterShow, ObserversHearOfShotSignalsAndVisibility) {
    ShowRig r;
    bTheaterShow show(r.assets, nullptr, r.theater);
    CountingObserver shots, visibility;
    zObserverHandler handler("show observers");
    handler.AddObserver(&shots);
    handler.AddObserver(&visibility);
    bShot watched, other;
    ASSERT_EQ(show.CreateNewShot(watched, false), 0);
    ASSERT_EQ(show.CreateNewShot(other, false), 0);

    ASSERT_EQ(show.Shot_Observe(shots.ObserverID(), watched.EventID()), 0);
    ASSERT_EQ(show.ObserveVisibility(visibility.ObserverID()), 0);
    drain(handler);
    show.Shot_SignalChange(other.EventID(), nullptr);
    drain(handler);
    EXPECT_EQ(shots.heard, 0) << "another shot's signal";
    show.Shot_SignalChange(watched.EventID(), nullptr);
    drain(handler);
    EXPECT_EQ(shots.heard, 1);
    other.SetInvisible(true);
    drain(handler);
    EXPECT_EQ(visibility.heard, 1) << "any event's visibility";

    ASSERT_EQ(show.Shot_StopObserving(shots.ObserverID(), watched.EventID()), 0);
    ASSERT_EQ(show.StopObservingVisibility(visibility.ObserverID()), 0);
    show.Shot_SignalChange(watched.EventID(), nullptr);
    watched.SetInvisible(true);
    drain(handler);
    EXPECT_EQ(shots.heard, 1);
    EXPECT_EQ(visibility.heard, 1);
    handler.RemoveObserver(shots.ObserverID());
    handler.RemoveObserver(visibility.ObserverID());
}

// Renderers that count the duplicates made of them, as a movie source's
// independent players would.
class CountingRenderer : public TestRenderer {
public:
    explicit CountingRenderer(std::atomic<int>* duplicates)
        : TestRenderer(RendererRecipe{}, "counted"), m_duplicates(duplicates) {}
    roRenderer* Duplicate() override {
        ++*m_duplicates;
        // Widen the window in which two borrowers could both miss.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return new CountingRenderer(m_duplicates);
    }

private:
    std::atomic<int>* m_duplicates;
};

class CountingMold : public RecipeMold {
public:
    int CreateRenderer(const zRecord&, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*, zRecord&,
                       bool* handled, zRecord*) override {
        *handled = true;
        out.Append(new CountingRenderer(&duplicates));
        return 0;
    }
    std::atomic<int> duplicates{0};
};

TEST(TheaterShow, BorrowersRacingForOneRendererMakeItOnce) {
    roRendererFactory factory;
    auto* mold = new CountingMold;
    mold->AddRef();
    factory.InstallRenderer(mold);
    {
        bAssetManager assets(&factory);
        roTheater theater(1000000);
        int asset = 0;
        ASSERT_EQ(assets.AddAsset(Describe("file", "movie.mov"), &asset, nullptr, false), 0);
        const int rendererID = assets.GetIDForAssetRenderer(asset, 0);
        bTheaterShow show(assets, nullptr, theater);
        mold->duplicates = 0;

        std::atomic<bool> go{false};
        std::atomic<int> borrowed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                if (show.borrow_renderer(rendererID, asset, 0)) {
                    ++borrowed;
                    show.ReturnRenderer(rendererID);
                }
            });
        go = true;
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(borrowed.load(), 8);
        EXPECT_EQ(mold->duplicates.load(), 1);
        EXPECT_EQ(show.RendererList().Count(), 1);
    }
    mold->Release();
}

// ---------------------------------------------------------------------------

TEST(ShotEditShow, AreasHoldSixSlotsThatPointAtTheEditedShots) {
    ShowRig r;
    int holder = 0;
    {
        bShotEditShow editor(r.assets, nullptr, r.theater);
        const int first = editor.Area_Allocate();
        const int second = editor.Area_Allocate();
        ASSERT_NE(first, 0);
        ASSERT_NE(second, 0);
        EXPECT_NE(first, second);
        holder = r.record(first)->Parent()->RecordID();
        EXPECT_EQ(r.record(second)->Parent()->RecordID(), holder);
        for (int area : {first, second}) {
            ASSERT_EQ(r.childCount(area), 6);
            for (unsigned s = 0; s < 6; ++s) {
                const int slot = r.child(area, s);
                EXPECT_EQ(r.value(slot, kRoZOrder), static_cast<int>(s));
                ASSERT_EQ(r.childCount(slot), 1);
                EXPECT_EQ(r.value(r.child(slot, 0), kRoEventType), kRoEventLink);
            }
        }

        bShot shot;
        ASSERT_EQ(editor.CreateNewShot(shot, false), 0);
        const struct {
            int layer;
            int slot;
        } slots[] = {{4, 0}, {3, 1}, {2, 2}, {1, 3}, {5, 4}, {6, -1}, {7, -1}, {0, -1}};
        for (const auto& s : slots) {
            EXPECT_EQ(editor.SetPreviewShot(first, shot, s.layer), s.slot < 0 ? -1 : 0) << s.layer;
            if (s.slot < 0) continue;
            const int link = r.child(r.child(first, static_cast<unsigned>(s.slot)), 0);
            EXPECT_EQ(r.value(link, kRoLinkedToID), shot.EventID()) << s.layer;
            EXPECT_EQ(r.value(r.child(r.child(second, static_cast<unsigned>(s.slot)), 0), kRoLinkedToID), 0);
        }
        EXPECT_EQ(r.value(r.child(r.child(first, 5), 0), kRoLinkedToID), 0) << "no layer maps to slot 5";
        EXPECT_EQ(editor.SetPreviewShot(shot.EventID(), shot, 2), -1) << "not an area";
        EXPECT_EQ(editor.SetPreviewShot(0, shot, 2), -1);

        editor.Area_Free(0);
        EXPECT_EQ(r.childCount(holder), 2);
        editor.Area_Free(shot.EventID());
        EXPECT_NE(r.record(shot.EventID()), nullptr) << "only areas are freed";
        editor.Area_Free(first);
        EXPECT_EQ(r.record(first), nullptr);
        EXPECT_EQ(r.childCount(holder), 1);

        bShot board;
        ASSERT_EQ(editor.GetCheckerboardShot(board), 0);
        EXPECT_EQ(board.LockMode(), roEventAccessor::kLockPerCall);
        bShot::Layer layer, again;
        ASSERT_EQ(editor.GetCheckerboardLayer(layer), 0);
        EXPECT_EQ(layer.ZOrder(), 5);
        ASSERT_EQ(editor.GetCheckerboardLayer(again), 0);
        EXPECT_EQ(again.EventID(), layer.EventID());
        EXPECT_EQ(r.childCount(board.EventID()), 1);
    }
    EXPECT_EQ(r.record(holder), nullptr) << "the areas go with the editor";
}

TEST(ShotEditShow, PlaysItsOwnDuplicatesOfTheAssetRenderers) {
    ShowRig r;
    const int movie = r.add("movie.mov", {{Video(), Audio()}});
    bTheaterShow live(r.assets, nullptr, r.theater);
    int checkerboard = 0;
    {
        bShotEditShow editor(r.assets, nullptr, r.theater);
        EXPECT_NE(&editor.RendererList(), &live.RendererList());
        EXPECT_EQ(roRecycleManager::Default()->RegistrationCount(editor.RendererList(), r.theater), 1);
        EXPECT_EQ(editor.GetSuperOverlayContainer(), live.GetSuperOverlayContainer());
        ChannelRig c(editor);
        ASSERT_EQ(editor.SetAssetToChannel(movie, c.channel, 6), 0);
        EXPECT_EQ(editor.RendererList().Count(), 2);
        EXPECT_EQ(live.RendererList().Count(), 0);
        bShot board;
        ASSERT_EQ(editor.GetCheckerboardShot(board), 0);
        checkerboard = board.EventID();
    }
    EXPECT_EQ(r.record(checkerboard), nullptr);
}

// ---------------------------------------------------------------------------

TEST(RendererList, DuplicatesOnAMissOnlyWhenAsked) {
    ShowRig r;
    const int movie = r.add("movie.mov", {{Video(), Audio()}});
    const int picture = r.add("picture.png", {{Video()}});
    const int videoID = r.assets.GetIDForAssetRenderer(movie, 0);
    const int audioID = r.assets.GetIDForAssetRenderer(movie, 1);

    bRendererList plain(&r.assets, false), copying(&r.assets, true);
    roRenderer* out = nullptr;
    EXPECT_FALSE(plain.BorrowRenderer(videoID, &out));
    EXPECT_EQ(plain.Count(), 0);
    ASSERT_TRUE(copying.BorrowRenderer(videoID, &out));
    EXPECT_EQ(out, r.mold().Made("movie.mov")[0]);
    int assetID = -1;
    EXPECT_TRUE(listed(copying, videoID, &assetID));
    EXPECT_EQ(assetID, 0) << "installed without its asset";
    EXPECT_FALSE(copying.BorrowRenderer(987654, &out)) << "nothing to duplicate";

    // By media type: the first renderer of the type, 0 takes the first.
    const struct {
        int asset;
        int type;
        int result;
        int key;
    } picks[] = {
        {movie, static_cast<int>(kMoAudio), 0, audioID},
        {movie, 0, 0, videoID},
        {picture, static_cast<int>(kMoAudio), -1, 0},
        {picture, static_cast<int>(kMoVideo), 0, r.assets.GetIDForAssetRenderer(picture, 0)},
        {424242, 0, -1, 0},
    };
    for (const auto& p : picks) {
        bRendererList list(&r.assets, false);
        out = nullptr;
        EXPECT_EQ(list.CreateAndBorrowRenderer(p.asset, &out, p.type), p.result) << p.asset << " " << p.type;
        if (p.result != 0) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(list.Count(), 0);
            continue;
        }
        EXPECT_NE(out, nullptr);
        assetID = 0;
        EXPECT_TRUE(listed(list, p.key, &assetID));
        EXPECT_EQ(assetID, p.asset);
        list.RemoveAndDeleteAll();
    }
    plain.RemoveAndDeleteAll();
    copying.RemoveAndDeleteAll();
}

} // namespace
