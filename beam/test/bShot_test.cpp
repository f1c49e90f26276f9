// Shots, layers, channels and render infos as views over a real theater:
// which children each walk counts, the ids and z-orders given to new
// children, keys that vanish at their default, undo of what a view creates,
// and the lock held over a whole walk.
#include "bShot.h"
#include "bShowKeys.h"
#include "roEventKeys.h"
#include "roTheater.h"
#include "zRecord.h"
#include "zString.h"
#include "zUndo.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kVideo = z4CC("vido");
constexpr unsigned kAudio = z4CC("audo");

// A theater with one shot in its archive container.
struct ShotRig {
    roTheater theater{1000000};
    zUndo undo;
    int shotID = 0;

    ShotRig() {
        theater.LockWrite();
        theater.AddEvent(kRoEventGroup, theater.ArchiveContainer(), &shotID);
        theater.UnlockWrite();
    }
    bShot shot() { return bShot(shotID, &theater, roEventAccessor::kLockPerCall, &undo); }
    // Adds a raw child event of the given type under the parent.
    int add(int parent, ro_event_type type, unsigned key = 0, int value = 0) {
        int id = 0;
        theater.LockWrite();
        theater.AddEvent(type, parent, &id);
        if (key) theater.GetRecord(id)->SetInt32(key, value);
        theater.UnlockWrite();
        return id;
    }
    int count(int event) {
        theater.LockRead();
        const int n = theater.GetRecord(event)->ChildCount();
        theater.UnlockRead();
        return n;
    }
    bool has(int event, unsigned key) {
        theater.LockRead();
        const bool present = theater.GetRecord(event)->ExistsID(key);
        theater.UnlockRead();
        return present;
    }
    // The z-orders of the shot's children in order.
    std::vector<int> zorders() {
        std::vector<int> out;
        theater.LockRead();
        for (auto* e = theater.GetRecord(shotID)->ChildList().Head(); e; e = e->Next())
            out.push_back(e->Value()->AsInt32(kRoZOrder, 0));
        theater.UnlockRead();
        return out;
    }
};

TEST(BeamShotLayers, LayerWalkSkipsOtherChildrenButRemovalCountsThem) {
    ShotRig rig;
    const int filter = rig.add(rig.shotID, kRoEventFilter, kRoZOrder, kBeFilterZOrder);
    const int first = rig.add(rig.shotID, kRoEventLayer, kRoZOrder, 5);
    const int second = rig.add(rig.shotID, kRoEventLayer, kRoZOrder, 10);
    bShot shot = rig.shot();
    bShot::Layer layer;

    EXPECT_EQ(shot.LayerCount(), 3);
    ASSERT_EQ(shot.LayerByIndex(layer, 0), 0);
    EXPECT_EQ(layer.EventID(), first);
    ASSERT_EQ(shot.LayerByIndex(layer, 1), 0);
    EXPECT_EQ(layer.EventID(), second);
    EXPECT_EQ(shot.LayerByIndex(layer, 2), -1);
    EXPECT_EQ(shot.LayerByIndex(layer, -1), -1);

    ASSERT_EQ(shot.RemoveLayerByIndex(0), 0);
    rig.theater.LockRead();
    EXPECT_EQ(rig.theater.GetRecord(filter), nullptr);
    EXPECT_NE(rig.theater.GetRecord(first), nullptr);
    rig.theater.UnlockRead();
    EXPECT_EQ(shot.RemoveLayerByIndex(2), -1);
    EXPECT_EQ(shot.LayerCount(), 2);

    // A bound layer is deleted by its event; an unbound one is refused.
    ASSERT_EQ(shot.LayerByIndex(layer, 1), 0);
    EXPECT_EQ(shot.DeleteLayer(layer), 0);
    EXPECT_EQ(shot.LayerCount(), 1);
    bShot::Layer unbound;
    EXPECT_EQ(shot.DeleteLayer(unbound), -1);
    EXPECT_EQ(shot.LayerCount(), 1);
}

TEST(BeamShotLayers, FirstLayerIsCreatedAtZOrderFiveOnlyWhenAsked) {
    ShotRig rig;
    bShot shot = rig.shot();
    bShot::Layer layer;
    EXPECT_EQ(shot.GetFirstLayer(layer, false), -1);
    EXPECT_EQ(shot.LayerCount(), 0);
    ASSERT_EQ(shot.GetFirstLayer(layer, true), 0);
    EXPECT_EQ(shot.LayerCount(), 1);
    EXPECT_EQ(layer.EventType(), kRoEventLayer);
    EXPECT_EQ(layer.ZOrder(), 5);
    const int id = layer.EventID();
    ASSERT_EQ(shot.GetFirstLayer(layer, true), 0);
    EXPECT_EQ(layer.EventID(), id);
    EXPECT_EQ(shot.LayerCount(), 1);
    // The child shares the shot's undo stack and lock mode.
    EXPECT_EQ(layer.Undo(), &rig.undo);
    EXPECT_EQ(layer.LockMode(), roEventAccessor::kLockPerCall);
}

TEST(BeamShotLayers, EnsureNLayersTopsUpAndRenumbers) {
    struct Case {
        const char* what;
        std::vector<int> before;
        int n;
        std::vector<int> after;
        int movedTo; // index the first original layer ends at, -1 when none
    } cases[] = {
        {"one layer at 5, three wanted", {5}, 3, {5, 10, 15}, 0},
        {"empty shot", {}, 2, {5, 10}, -1},
        {"an original above the new ones sorts last", {30}, 2, {5, 10}, 1},
        {"enough children already", {40, 20, 30}, 3, {40, 20, 30}, 0},
        {"more children than wanted", {7, 3, 9, 1}, 2, {7, 3, 9, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShotRig rig;
        int firstOriginal = 0;
        for (int z : c.before) {
            const int id = rig.add(rig.shotID, kRoEventLayer, kRoZOrder, z);
            if (!firstOriginal) firstOriginal = id;
        }
        ASSERT_EQ(rig.shot().EnsureNLayers(c.n), 0);
        EXPECT_EQ(rig.zorders(), c.after);
        if (c.movedTo >= 0) {
            bShot::Layer layer;
            ASSERT_EQ(rig.shot().LayerByIndex(layer, c.movedTo), 0);
            EXPECT_EQ(layer.EventID(), firstOriginal);
        }
    }
}

TEST(BeamShotLayers, TemplateTagsUUIDAndAssetID) {
    ShotRig rig;
    bShot shot = rig.shot();
    bShot::Layer a, b, found;
    ASSERT_EQ(shot.CreateLayer(a), 0);
    ASSERT_EQ(shot.CreateLayer(b), 0);
    EXPECT_EQ(b.TemplateTag(), 0);
    ASSERT_EQ(b.SetTemplateTag(7), 0);
    ASSERT_EQ(shot.LayerByTemplateTag(found, 7), 0);
    EXPECT_EQ(found.EventID(), b.EventID());
    ASSERT_EQ(shot.LayerByTemplateTag(found, 0), 0);
    EXPECT_EQ(found.EventID(), a.EventID());
    EXPECT_EQ(shot.LayerByTemplateTag(found, 8), -1);

    zString uuid;
    EXPECT_EQ(shot.TemplateUUID(uuid), -1);
    EXPECT_EQ(bShot().TemplateUUID(uuid), -1);
    ASSERT_EQ(shot.SetTemplateUUID("5F0E6A2C-1B7D-4C1E-9A53-2D5B7C3E9F10"), 0);
    ASSERT_EQ(shot.TemplateUUID(uuid), 0);
    EXPECT_STREQ(uuid.Str(), "5F0E6A2C-1B7D-4C1E-9A53-2D5B7C3E9F10");

    EXPECT_EQ(shot.AssetID(), 0);
    ASSERT_EQ(shot.SetAssetID(42), 0);
    EXPECT_EQ(shot.AssetID(), 42);
    EXPECT_EQ(bShot().SetAssetID(1), -1);
}

TEST(BeamShotLayers, CreatedLayersAreTakenBackByUndo) {
    ShotRig rig;
    bShot shot = rig.shot();
    bShot::Layer layer;
    ASSERT_EQ(shot.CreateLayer(layer), 0);
    rig.undo.Mark(1);
    ASSERT_EQ(shot.EnsureNLayers(3), 0);
    EXPECT_EQ(shot.LayerCount(), 3);
    shot.UndoToMark(1, true);
    EXPECT_EQ(shot.LayerCount(), 1);
    EXPECT_EQ(rig.zorders(), std::vector<int>{0});
}

TEST(BeamShotChannels, AddChannelTakesOneAboveTheHighestID) {
    struct Case {
        std::vector<int> ids;
        int expected;
    } cases[] = {{{}, 1}, {{1, 3}, 4}, {{2}, 3}, {{3, 1}, 4}};
    for (const Case& c : cases) {
        ShotRig rig;
        const int layer = rig.add(rig.shotID, kRoEventLayer);
        for (int id : c.ids)
            rig.add(layer, kRoEventGroup, kRoChannelID, id);
        bShot::Layer view(layer, &rig.theater, roEventAccessor::kLockPerCall, &rig.undo);
        bShot::Channel channel;
        ASSERT_TRUE(view.AddChannel(channel));
        EXPECT_EQ(channel.ChannelID(), c.expected);
        EXPECT_EQ(channel.EventType(), kRoEventGroup);
        EXPECT_EQ(view.ChannelCount(), static_cast<int>(c.ids.size()) + 1);
        bShot::Channel last;
        ASSERT_EQ(view.IterateChannel(last, static_cast<int>(c.ids.size())), 0);
        EXPECT_EQ(last.EventID(), channel.EventID());
    }
    bShot::Layer unbound;
    bShot::Channel channel;
    EXPECT_FALSE(unbound.AddChannel(channel));
}

TEST(BeamShotChannels, ChannelByIDCreatesOnlyWhenAsked) {
    ShotRig rig;
    const int layerID = rig.add(rig.shotID, kRoEventLayer);
    const int a = rig.add(layerID, kRoEventGroup, kRoChannelID, 1);
    bShot::Layer layer(layerID, &rig.theater, roEventAccessor::kLockPerCall, &rig.undo);
    bShot::Channel channel;
    ASSERT_EQ(layer.ChannelA(channel, false), 0);
    EXPECT_EQ(channel.EventID(), a);
    EXPECT_EQ(layer.ChannelB(channel, false), -1);
    EXPECT_EQ(layer.ChannelCount(), 1);
    ASSERT_EQ(layer.ChannelB(channel, true), 0);
    EXPECT_EQ(layer.ChannelCount(), 2);
    EXPECT_EQ(channel.ChannelID(), 2);
    const int b = channel.EventID();
    ASSERT_EQ(layer.ChannelByID(channel, 2, true), 0);
    EXPECT_EQ(channel.EventID(), b);
    EXPECT_EQ(layer.ChannelCount(), 2);
}

TEST(BeamShotChannels, IterationDeletionAndClearing) {
    ShotRig rig;
    const int layerID = rig.add(rig.shotID, kRoEventLayer);
    rig.add(layerID, kRoEventFilter);
    const int a = rig.add(layerID, kRoEventGroup, kRoChannelID, 1);
    const int b = rig.add(layerID, kRoEventGroup, kRoChannelID, 2);
    bShot::Layer layer(layerID, &rig.theater, roEventAccessor::kLockPerCall, nullptr);
    bShot::Channel channel;
    ASSERT_EQ(layer.IterateChannel(channel, 0), 0);
    EXPECT_EQ(channel.EventID(), a);
    ASSERT_EQ(layer.IterateChannel(channel, 1), 0);
    EXPECT_EQ(channel.EventID(), b);
    EXPECT_EQ(layer.IterateChannel(channel, 2), -1);

    EXPECT_EQ(layer.DeleteChannelByIndex(3), -1);
    EXPECT_EQ(layer.ChannelCount(), 3);
    ASSERT_EQ(layer.DeleteChannelByIndex(0), 0); // the filter: every child counts
    ASSERT_EQ(layer.IterateChannel(channel, 0), 0);
    EXPECT_EQ(channel.EventID(), a);
    ASSERT_EQ(layer.ClearChannels(), 0);
    EXPECT_EQ(layer.ChannelCount(), 0);
    rig.theater.LockRead();
    EXPECT_EQ(rig.theater.GetRecord(b), nullptr);
    rig.theater.UnlockRead();
}

TEST(BeamShotChannels, BorderAndChromaKeyIDsVanishAtZero) {
    ShotRig rig;
    const int layerID = rig.add(rig.shotID, kRoEventLayer);
    const int channelID = rig.add(layerID, kRoEventGroup, kRoSourceID, 12);
    bShot::Channel channel(channelID, &rig.theater, roEventAccessor::kLockPerCall, nullptr);
    EXPECT_EQ(channel.AssetID(), 12);
    struct Key {
        unsigned key;
        int (bShot::Channel::*set)(int);
        int (bShot::Channel::*get)();
    } keys[] = {
        {kBeBorderDecor, &bShot::Channel::SetBorderDecorAssetID, &bShot::Channel::BorderDecorAssetID},
        {kRoChromaConfigID, &bShot::Channel::SetChromaKeyConfigID, &bShot::Channel::ChromaKeyConfigID}};
    for (const Key& k : keys) {
        EXPECT_EQ((channel.*k.get)(), 0);
        ASSERT_EQ((channel.*k.set)(9), 0);
        EXPECT_EQ((channel.*k.get)(), 9);
        EXPECT_TRUE(rig.has(channelID, k.key));
        ASSERT_EQ((channel.*k.set)(0), 0);
        EXPECT_FALSE(rig.has(channelID, k.key));
        EXPECT_EQ((channel.*k.get)(), 0);
        bShot::Channel unbound;
        EXPECT_EQ((unbound.*k.set)(3), -1);
    }
}

TEST(BeamShotRenderInfos, WalksByTypeAndByMediaType) {
    ShotRig rig;
    const int layerID = rig.add(rig.shotID, kRoEventLayer);
    const int channelID = rig.add(layerID, kRoEventGroup, kRoChannelID, 1);
    const int audio = rig.add(channelID, kRoEventMedia, kRoMediaType, static_cast<int>(kAudio));
    rig.add(channelID, kRoEventFilter, kRoMediaType, static_cast<int>(kVideo));
    const int nested = rig.add(channelID, kRoEventGroup, kRoMediaType, static_cast<int>(kVideo));
    bShot::Channel channel(channelID, &rig.theater, roEventAccessor::kLockPerCall, &rig.undo);
    bShot::RenderInfo info;
    ASSERT_EQ(channel.CreateRenderer(info), 0);
    const int created = info.EventID();
    EXPECT_EQ(info.EventType(), kRoEventMedia);
    info.SetMediaType(static_cast<int>(kVideo));

    // Types 1 and 2 count; the filter does not.
    const int byType[] = {audio, nested, created};
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(channel.IterateInfo(n, info), 0);
        EXPECT_EQ(info.EventID(), byType[n]);
    }
    EXPECT_EQ(channel.IterateInfo(3, info), -1);

    // By media type every child counts, the filter too.
    ASSERT_EQ(channel.AudioInfo(info, 0), 0);
    EXPECT_EQ(info.EventID(), audio);
    EXPECT_EQ(channel.AudioInfo(info, 1), -1);
    ASSERT_EQ(channel.VideoInfo(info, 1), 0);
    EXPECT_EQ(info.EventID(), nested);
    ASSERT_EQ(channel.VideoInfo(info, 2), 0);
    EXPECT_EQ(info.EventID(), created);
    EXPECT_EQ(channel.VideoInfo(info, 3), -1);

    info.SetSourceID(77);
    ASSERT_EQ(info.Clear(), 0);
    EXPECT_EQ(info.SourceID(), 0);
    bShot::Channel unbound;
    EXPECT_EQ(unbound.CreateRenderer(info), -1);
}

TEST(BeamShotRenderInfos, CurrentPlayTimeComesFromTheTimeline) {
    ShotRig rig;
    const int layerID = rig.add(rig.shotID, kRoEventLayer);
    const int channelID = rig.add(layerID, kRoEventGroup);
    bShot::Channel channel(channelID, &rig.theater, roEventAccessor::kLockPerCall, nullptr);
    bShot::RenderInfo info;
    ASSERT_EQ(channel.CreateRenderer(info), 0);
    // Started at 1 s for 10 s; 2 s in, at a renderer timescale of 600.
    info.SetAction(1000000, 10000000, 0);
    EXPECT_EQ(info.GetCurrentPlayTime(3000000, 600, 6000, true), 1200);
    EXPECT_EQ(info.GetCurrentPlayTime(3000000, 600, 6000, false), 2000000);
    // Resuming from a play head of 0.5 s.
    info.SetPlayHead(500000);
    EXPECT_EQ(info.GetCurrentPlayTime(3000000, 600, 6000, false), 2500000);
    EXPECT_EQ(bShot::RenderInfo().GetCurrentPlayTime(3000000, 600, 6000, true), 0);
}

TEST(BeamShotViews, CopiesBindTheSameEvent) {
    ShotRig rig;
    bShot shot = rig.shot();
    std::vector<bShot::Layer> layers(3);
    for (bShot::Layer& layer : layers)
        ASSERT_EQ(shot.CreateLayer(layer), 0);
    std::vector<bShot::Layer> copies = layers;
    for (size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(copies[i].EventID(), layers[i].EventID());
        EXPECT_EQ(copies[i].Undo(), &rig.undo);
    }
    copies[1].SetTemplateTag(4);
    EXPECT_EQ(layers[1].TemplateTag(), 4);

    // A copy of a view that holds the read lock locks per call and holds none.
    bShot held(rig.shotID, &rig.theater, roEventAccessor::kLockHoldRead, nullptr);
    bShot copy(held);
    EXPECT_EQ(copy.LockMode(), roEventAccessor::kLockPerCall);
    held.Set(0, nullptr, roEventAccessor::kLockNone, nullptr);
    EXPECT_EQ(copy.LayerCount(), 3);
    bShot::Layer added;
    ASSERT_EQ(copy.CreateLayer(added), 0);
    EXPECT_EQ(copy.LayerCount(), 4);
}

TEST(BeamShotViews, CallsNestInsideTheCallersWriteLock) {
    ShotRig rig;
    bShot shot = rig.shot();
    rig.theater.LockWrite();
    EXPECT_EQ(shot.EnsureNLayers(2), 0);
    bShot::Layer layer;
    bShot::Channel channel;
    EXPECT_EQ(shot.GetFirstLayer(layer, true), 0);
    EXPECT_TRUE(layer.AddChannel(channel));
    rig.theater.UnlockWrite();
    EXPECT_EQ(rig.zorders(), (std::vector<int>{5, 10}));
    EXPECT_EQ(channel.ChannelID(), 1);
}

TEST(BeamShotViews, ConcurrentAddChannelsNeverShareAnID) {
    ShotRig rig;
    const int layerID = rig.add(rig.shotID, kRoEventLayer);
    constexpr int kPerThread = 200;
    auto adder = [&] {
        bShot::Layer layer(layerID, &rig.theater, roEventAccessor::kLockPerCall, nullptr);
        bShot::Channel channel;
        for (int i = 0; i < kPerThread; ++i)
            layer.AddChannel(channel);
    };
    std::thread one(adder), two(adder);
    one.join();
    two.join();
    std::set<int> ids;
    rig.theater.LockRead();
    for (auto* e = rig.theater.GetRecord(layerID)->ChildList().Head(); e; e = e->Next())
        ids.insert(e->Value()->AsInt32(kRoChannelID, 0));
    rig.theater.UnlockRead();
    EXPECT_EQ(ids.size(), 2u * kPerThread);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 2 * kPerThread);
}

} // namespace
