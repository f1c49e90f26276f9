// The channel walk over a real theater: every channel of every layer in
// index order, past layers without channels and children of other kinds.
#include "bChannelIterator.h"
#include "bShowKeys.h"
#include "roEventKeys.h"
#include "roTheater.h"
#include "zRecord.h"
#include "zUndo.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

struct ShotRig {
    roTheater theater{1000000};
    zUndo undo;
    int shotID = 0;

    ShotRig() { shotID = add(theater.ArchiveContainer(), kRoEventGroup); }
    bShot shot() { return bShot(shotID, &theater, roEventAccessor::kLockPerCall, &undo); }
    int add(int parent, ro_event_type type) {
        int id = 0;
        theater.LockWrite();
        theater.AddEvent(type, parent, &id);
        theater.UnlockWrite();
        return id;
    }
};

// (layer index, channel index, channel event) for each step of the walk.
using Step = std::tuple<int, int, int>;

std::vector<Step> Walk(bShot& shot) {
    std::vector<Step> steps;
    bChannelIterator it(shot);
    while (it._find_next()) {
        steps.emplace_back(it.LayerIndex(), it.ChannelIndex(), it.Channel().EventID());
        if (steps.size() > 100) break; // a walk that never ends
    }
    EXPECT_FALSE(it._find_next()) << "the end stays the end";
    return steps;
}

TEST(BeamChannelIterator, VisitsEveryChannelOfEveryLayerInIndexOrder) {
    ShotRig rig;
    // Children that are not layers do not count as layers; children of a layer
    // that are not channels do not count as channels.
    rig.add(rig.shotID, kRoEventFilter);
    const int first = rig.add(rig.shotID, kRoEventLayer);
    const int a = rig.add(first, kRoEventGroup);
    rig.add(first, kRoEventFilter);
    const int b = rig.add(first, kRoEventGroup);
    rig.add(rig.shotID, kRoEventLayer); // no channels at all
    const int third = rig.add(rig.shotID, kRoEventLayer);
    rig.add(third, kRoEventFilter);
    const int c = rig.add(third, kRoEventGroup);
    rig.add(rig.shotID, kRoEventLayer); // the last layer is empty too

    bShot shot = rig.shot();
    EXPECT_EQ(Walk(shot), (std::vector<Step>{{0, 0, a}, {0, 1, b}, {2, 0, c}}));
}

TEST(BeamChannelIterator, ShotsWithoutChannelsEndAtOnce) {
    {
        ShotRig rig;
        bShot shot = rig.shot();
        EXPECT_TRUE(Walk(shot).empty()) << "no layers";
    }
    {
        ShotRig rig;
        rig.add(rig.shotID, kRoEventLayer);
        rig.add(rig.shotID, kRoEventLayer);
        bShot shot = rig.shot();
        EXPECT_TRUE(Walk(shot).empty()) << "only empty layers";
    }
    bShot unbound;
    EXPECT_TRUE(Walk(unbound).empty()) << "a shot bound to no event";
}

// Two walks side by side, as shots with the same layout are compared.
TEST(BeamChannelIterator, TwoWalksAdvanceIndependently) {
    ShotRig rig;
    const int layer = rig.add(rig.shotID, kRoEventLayer);
    const int a = rig.add(layer, kRoEventGroup);
    const int b = rig.add(layer, kRoEventGroup);
    bShot shot = rig.shot();
    bChannelIterator one(shot), two(shot);
    ASSERT_TRUE(one._find_next());
    ASSERT_TRUE(one._find_next());
    ASSERT_TRUE(two._find_next());
    EXPECT_EQ(one.Channel().EventID(), b);
    EXPECT_EQ(two.Channel().EventID(), a);
    EXPECT_FALSE(one._find_next());
    EXPECT_TRUE(two._find_next());
}

} // namespace
