// Scenes: key frames, interpolation between two scenes and their screens, sub-scenes.
#include "soScene.h"

#include <gtest/gtest.h>

namespace {

so_vectors At(float tx, float alpha = 1.0f) {
    so_vectors v;
    v.tx = tx;
    v.alpha = alpha;
    return v;
}

so_object_data OnScreen(int id, int slot) {
    so_object_data d;
    d.objectID = id;
    d.screen = slot;
    return d;
}

so_screen_data Screen(int source, int side) {
    so_screen_data s;
    s.sourceID = source;
    s.side = side;
    return s;
}

TEST(SolScene, KeysAreInterpolatedAndHeldOutsideTheirRange) {
    soScene scene;
    const int index = scene.AddNewObject(OnScreen(4, 0), At(-1.0f));
    scene.AddKey(index, 2.0f, At(10.0f));
    scene.AddKey(index, 0.0f, At(0.0f)); // out of order on purpose
    const struct {
        float time;
        float tx;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 2.5f}, {1.0f, 5.0f}, {2.0f, 10.0f}, {7.0f, 10.0f}};
    for (const auto& c : cases) {
        so_vectors v;
        so_object_data d;
        ASSERT_EQ(scene.ObjectVectors(index, c.time, &v, &d, nullptr), 0);
        EXPECT_FLOAT_EQ(v.tx, c.tx) << "time " << c.time;
        EXPECT_EQ(d.objectID, 4);
    }
    soScene still;
    still.AddNewObject(OnScreen(5, -1), At(3.0f));
    so_vectors v;
    ASSERT_EQ(still.ObjectVectors(0, 1.5f, &v, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(v.tx, 3.0f) << "an object without keys stays where it was placed";
    EXPECT_EQ(scene.ObjectVectors(1, 0.0f, &v, nullptr, nullptr), -22);
    EXPECT_EQ(scene.ObjectVectors(-1, 0.0f, &v, nullptr, nullptr), -22);
}

// The outgoing scene shows source 7 (animated) and a screenless frame; the incoming one
// shows source 7 elsewhere, source 9 and the same frame moved.
struct Sides {
    soScene from, to;
    so_screen_data fromScreens[1] = {Screen(7, 0)};
    so_screen_data toScreens[2] = {Screen(9, 1), Screen(7, 1)};
    Sides() {
        const int moving = from.AddNewObject(OnScreen(1, 0), At(0.0f));
        from.AddKey(moving, 0.0f, At(0.0f));
        from.AddKey(moving, 2.0f, At(20.0f));
        from.AddNewObject(OnScreen(50, -1), At(-5.0f));
        to.AddNewObject(OnScreen(2, 1), At(100.0f)); // slot 1: source 7
        to.AddNewObject(OnScreen(3, 0), At(60.0f));  // slot 0: source 9
        to.AddNewObject(OnScreen(50, -1), At(5.0f));
    }
};

struct Expected {
    int sourceID;
    int objectID;
    float tx0, alpha0, tx2, alpha2;
};

void ExpectObjects(const soScene& scene, const std::vector<Expected>& expected) {
    ASSERT_EQ(scene.ObjectCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        so_vectors start, end;
        so_object_data data;
        ASSERT_EQ(scene.ObjectVectors(static_cast<int>(i), 0.0f, &start, &data, nullptr), 0);
        ASSERT_EQ(scene.ObjectVectors(static_cast<int>(i), 2.0f, &end, nullptr, nullptr), 0);
        EXPECT_EQ(data.sourceID, expected[i].sourceID) << i;
        EXPECT_EQ(data.objectID, expected[i].objectID) << i;
        EXPECT_EQ(data.screen, -1) << i;
        EXPECT_FLOAT_EQ(start.tx, expected[i].tx0) << i;
        EXPECT_FLOAT_EQ(start.alpha, expected[i].alpha0) << i;
        EXPECT_FLOAT_EQ(end.tx, expected[i].tx2) << i;
        EXPECT_FLOAT_EQ(end.alpha, expected[i].alpha2) << i;
    }
}

TEST(SolScene, InterpolationMovesWhatBothSidesShowAndFadesTheRest) {
    Sides s;
    soScene morph;
    morph.Interpolate(&s.from, s.fromScreens, 1, 1.0f, &s.to, s.toScreens, 2, 0.0f, false);
    // Source 7 taken at position 1 of the outgoing scene (tx 10) moves to tx 100 and shows
    // the incoming screen; the frame moves; source 9 fades in where it stands.
    ExpectObjects(morph, {{7, 2, 10.0f, 1.0f, 100.0f, 1.0f},
                          {0, 50, -5.0f, 1.0f, 5.0f, 1.0f},
                          {9, 3, 60.0f, 0.0f, 60.0f, 1.0f}});
    so_object_data data;
    morph.ObjectVectors(0, 0.0f, nullptr, &data, nullptr);
    EXPECT_EQ(data.side, 1);
    so_vectors half;
    morph.ObjectVectors(0, 1.0f, &half, nullptr, nullptr);
    EXPECT_FLOAT_EQ(half.tx, 55.0f);

    soScene dissolve;
    dissolve.Interpolate(&s.from, s.fromScreens, 1, 1.0f, &s.to, s.toScreens, 2, 0.0f, true);
    ExpectObjects(dissolve, {{7, 1, 10.0f, 1.0f, 10.0f, 0.0f},
                             {0, 50, -5.0f, 1.0f, -5.0f, 0.0f},
                             {7, 2, 100.0f, 0.0f, 100.0f, 1.0f},
                             {9, 3, 60.0f, 0.0f, 60.0f, 1.0f},
                             {0, 50, 5.0f, 0.0f, 5.0f, 1.0f}});

    // From an interpolated scene (objects bound by source) into nothing: all fade out.
    soScene onward;
    onward.Interpolate(&morph, nullptr, 0, 2.0f, nullptr, nullptr, 0, 0.0f, false);
    ExpectObjects(onward, {{7, 2, 100.0f, 1.0f, 100.0f, 0.0f},
                           {0, 50, 5.0f, 1.0f, 5.0f, 0.0f},
                           {9, 3, 60.0f, 1.0f, 60.0f, 0.0f}});
}

TEST(SolScene, ScreenForPrefersTheSameSideAndChecksSlots) {
    const so_screen_data screens[] = {Screen(7, 0), Screen(9, 1), Screen(7, 1)};
    so_object_data bySource;
    bySource.sourceID = 7;
    bySource.side = 1;
    const struct {
        so_object_data data;
        int expected;
    } cases[] = {
        {bySource, 2},
        {[] {
             so_object_data d;
             d.sourceID = 7;
             d.side = 3;
             return d;
         }(),
         0},
        {[] {
             so_object_data d;
             d.sourceID = 8;
             return d;
         }(),
         -1},
        {OnScreen(1, 1), 1},
        {OnScreen(1, 3), -1},
        {OnScreen(1, -1), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(soScene::ScreenFor(c.data, screens, 3), c.expected)
            << "source " << c.data.sourceID << " slot " << c.data.screen;
    EXPECT_EQ(soScene::ScreenFor(bySource, nullptr, 3), -1);
}

TEST(SolScene, CopiesOwnTheirSubScenes) {
    Sides s;
    auto copy = std::make_unique<soScene>();
    {
        soScene holder;
        holder.AddNewObject(OnScreen(30, -1), At(1.0f));
        holder.AddSubScene(&s.from, s.fromScreens, 1, 0.5f, nullptr, s.toScreens, 2, 0.0f);
        *copy = holder;
        ASSERT_EQ(holder.SubSceneCount(), 2);
        EXPECT_NE(holder.SubSceneAt(0).scene.get(), &s.from) << "a sub-scene is a copy";
    }
    ASSERT_EQ(copy->ObjectCount(), 1);
    ASSERT_EQ(copy->SubSceneCount(), 2);
    const soScene::sub_scene& from = copy->SubSceneAt(0);
    const soScene::sub_scene& to = copy->SubSceneAt(1);
    EXPECT_EQ(from.scene->ObjectCount(), 2);
    EXPECT_FLOAT_EQ(from.position, 0.5f);
    ASSERT_EQ(from.screens.size(), 1u);
    EXPECT_EQ(from.screens[0].sourceID, 7);
    EXPECT_EQ(to.scene->ObjectCount(), 0) << "a missing scene is an empty one";
    ASSERT_EQ(to.screens.size(), 2u);
    EXPECT_EQ(to.screens[1].sourceID, 7);
}

} // namespace
