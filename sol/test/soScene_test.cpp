// Scenes: envelopes, object settings, shared objects, transitions by build and by sub-scenes.
#include "soLWScene.h"
#include "soObject.h"
#include "soObjectManager.h"
#include "soObjectSettings.h"
#include "soSceneRenderer.h"
#include "soSol.h"
#include "soTextureManager.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zStringID.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class SolBootEnvironment : public testing::Environment {
public:
    void SetUp() override {
        soSol::boot_Module();
        zBoot::Startup();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gSolBoot = testing::AddGlobalTestEnvironment(new SolBootEnvironment);

TEST(SolModule, BootRegistersTheObjectSettingNames) {
    const struct {
        unsigned id;
        const char* name;
    } keys[] = {{kSoBuildInOut, "obj_build_in_out"}, {kSoPos, "obj_pos"},         {kSoCropRect, "obj_crop_rect"},
                {kSoTrans, "obj_trans"},             {kSoBorderDecor, "border_decor"}};
    for (const auto& k : keys)
        EXPECT_STREQ(zStringID::Default()->StringForID(static_cast<int>(k.id), ""), k.name);
}

struct World {
    soTextureManager* textures = new soTextureManager;
    soObjectManager objects{textures};
    ~World() { textures->Release(); }
    std::unique_ptr<soScene> Scene() {
        return std::unique_ptr<soScene>(soScene::Factory(*textures, objects));
    }
};

// Adds a screen object showing (screen, id) keyed at time 0 with these vectors.
int AddScreen(soScene& scene, int screen, int id, const so_vectors& v, const char* name = "screen") {
    soObject* object = nullptr;
    EXPECT_EQ(scene.FindObject(name, &object), 0);
    EXPECT_TRUE(object->LoadObject("", 0x72687448));
    const int index = scene.AddNewObject(object);
    scene.ReleaseObject(object);
    so_object_data d;
    d.screen = screen;
    d.id = id;
    so_vectors keyed = v;
    EXPECT_EQ(scene.ObjectVectors(index, 0.0f, true, keyed, &d, nullptr), 0);
    return index;
}

so_vectors At(float x, float y = 0.0f) {
    so_vectors v;
    v.x = x;
    v.y = y;
    return v;
}

so_vectors Get(soScene& scene, int index, float t, so_object_data* d = nullptr, const zRecord* r = nullptr) {
    so_vectors v;
    EXPECT_EQ(scene.ObjectVectors(index, t, false, v, d, r), 0);
    return v;
}

TEST(SolEnvelope, KeysEvaluateAsHermiteCurvesThroughTheirNeighbours) {
    soLWSceneObj item;
    item.Env_AddKey(0, 0.0f, 0.0f);
    item.Env_AddKey(0, 0.0f, 2.0f);
    item.Env_AddKey(0, 3.6f, 1.0f); // between the two
    item.Env_AddKey(1, 4.0f, 2.0f);
    item.Env_AddKey(1, -2.0f, 0.0f); // before the first
    item.Env_AddKey(2, 5.0f, 0.0f);
    const struct {
        int channel;
        float t, def, expected;
    } cases[] = {
        {0, -1.0f, 9.0f, 0.0f}, // before the first key: its value
        {0, 0.5f, 9.0f, 2.25f}, // start tangent is the chord, end tangent from both neighbours
        {0, 1.0f, 9.0f, 3.6f},  // exactly at a key
        {0, 1.5f, 9.0f, 2.25f}, {0, 5.0f, 9.0f, 0.0f}, // after the last
        {1, 1.0f, 9.0f, 1.0f},                         // two keys: a straight line, the mean half-way
        {1, 0.5f, 9.0f, -0.5f}, {2, 7.0f, 9.0f, 5.0f}, // one key: always its value
        {3, 1.0f, 9.0f, 9.0f},                         // no envelope: the default
    };
    for (const auto& c : cases)
        EXPECT_NEAR(item.get_envelope(c.channel, c.t, c.def), c.expected, 1e-5) << c.channel << " at " << c.t;

    item.Env_AddKey(1, 7.0f, 2.0f);
    EXPECT_EQ(item.KeyCount(1), 2) << "a key at an existing time replaces its value";
    EXPECT_FLOAT_EQ(item.get_envelope(1, 2.0f, 0.0f), 7.0f);
    item.Env_Clear(2);
    EXPECT_FLOAT_EQ(item.get_envelope(2, 0.0f, 9.0f), 0.0f) << "an emptied envelope yields 0";
}

TEST(SolEnvelope, VectorsCrossPitchAndHeadingAndDefaultScaleAndOpacityToOne) {
    soLWSceneObj item;
    so_vectors none;
    item.Env_Vectors(none, 0.0f, false);
    for (int f = 0; f < so_vectors::kFieldCount; ++f)
        EXPECT_FLOAT_EQ(none.field(f), (f >= 6 && f <= 9) ? 1.0f : 0.0f) << "field " << f;

    so_vectors v;
    v.pitch = 0.25f;
    v.heading = 0.75f;
    v.cropBottom = 12.0f;
    item.Env_Vectors(v, 0.0f, true);
    EXPECT_FLOAT_EQ(item.get_envelope(3, 0.0f, 0.0f), 0.75f) << "channel 3 is the heading";
    EXPECT_FLOAT_EQ(item.get_envelope(4, 0.0f, 0.0f), 0.25f) << "channel 4 is the pitch";
    EXPECT_FLOAT_EQ(item.get_envelope(16, 0.0f, 0.0f), 12.0f);
    so_vectors back;
    item.Env_Vectors(back, 0.0f, false);
    EXPECT_FLOAT_EQ(back.pitch, 0.25f);
    EXPECT_FLOAT_EQ(back.heading, 0.75f);

    // A copy re-adds every key but no evaluator.
    item.SetEvaluator(0, build_in_accel);
    item.Env_AddKey(0, 2.0f, 2.0f);
    const soLWSceneObj copy(item);
    EXPECT_NEAR(item.get_envelope(0, 1.0f, 0.0f), 1.75f, 1e-5);
    EXPECT_NEAR(copy.get_envelope(0, 1.0f, 0.0f), 1.0f, 1e-5);
}

TEST(SolEnvelope, EasedBuildsRemapTime) {
    soLWSceneObj item;
    item.Env_AddKey(0, 0.0f, 0.0f);
    item.Env_AddKey(0, 2.0f, 2.0f); // the value is the time
    const struct {
        so_evaluator e;
        float t, expected;
    } cases[] = {{build_in_accel, 1.0f, 1.75f}, {build_out_accel, 1.0f, 0.25f},
                 {build_in_accel, 0.0f, 0.0f},  {build_in_accel, 2.0f, 2.0f},
                 {build_out_accel, 0.0f, 0.0f}, {build_out_accel, 2.0f, 2.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.e(item, soLWSceneObj::process_lw_envelope, 0, c.t, 0.0f), c.expected, 1e-5) << c.t;
}

TEST(SolScene, NewSceneHasDefaultCameraAmbientAndOneLight) {
    World w;
    auto scene = w.Scene();
    so_vectors cam;
    ASSERT_EQ(scene->CameraVectors(0.0f, false, cam), 0);
    EXPECT_FLOAT_EQ(cam.z, -10.0f);
    EXPECT_FLOAT_EQ(cam.scaleX, 1.0f);
    float intensity = 0;
    so_vector3 colour;
    scene->AmbientLight(0.0f, false, intensity, colour);
    EXPECT_FLOAT_EQ(intensity, 0.25f);
    EXPECT_FLOAT_EQ(colour.y, 1.0f);
    so_vectors light;
    so_light_data data;
    ASSERT_EQ(scene->LightVectors(0, 0.0f, false, light, data), 0);
    EXPECT_EQ(data.type, 0x64697374u);
    EXPECT_FLOAT_EQ(data.coneAngle, 180.0f);
    EXPECT_FLOAT_EQ(light.x, -2.0f);
    EXPECT_NEAR(light.pitch, 0.6108652f, 1e-6);
    EXPECT_NEAR(light.heading, 0.7853981f, 1e-6);
    EXPECT_EQ(scene->LightVectors(1, 0.0f, false, light, data), -1);
    EXPECT_EQ(scene->ObjectVectors(0, 0.0f, false, light, nullptr, nullptr), -1);
    EXPECT_FALSE(scene->HasObjects());
    EXPECT_FALSE(scene->CameraTargetsItem());
    EXPECT_FLOAT_EQ(scene->MaxOrthoX(), 7.2f);
    EXPECT_FLOAT_EQ(scene->MaxOrthoY(), 4.8f);
}

TEST(SolScene, SettingsRecordAdjustsObjectsUnlessInterpolated) {
    World w;
    auto scene = w.Scene();
    so_vectors base = At(1.0f, 2.0f);
    base.opacity = 0.8f;
    base.scaleX = 2.0f;
    AddScreen(*scene, 0, 0, base);
    zRecord record;
    record.SetFloatPoint(kSoPos, zFloatPoint(0.5f, -1.0f));
    record.SetFloatPoint(kSoRot, zFloatPoint(0.1f, 0.2f));
    record.SetFloatPoint(kSoScale, zFloatPoint(0.5f, 3.0f));
    record.SetFloatPoint(kSoRotOffset, zFloatPoint(4.0f, 5.0f));
    record.SetFloat(kSoTrans, 0.5f);
    record.SetRect(kSoCropRect, zRect(1, 2, 3, 4));
    const so_vectors v = Get(*scene, 0, 0.0f, nullptr, &record);
    const float expected[so_vectors::kFieldCount] = {1.5f, 1.0f, 0,    0.1f, 0.2f, 0,    1.0f, 3.0f, 1.0f,
                                                     0.4f, 4.0f, 5.0f, 0,    1.0f, 2.0f, 3.0f, 4.0f};
    for (int f = 0; f < so_vectors::kFieldCount; ++f)
        EXPECT_NEAR(v.field(f), expected[f], 1e-6) << "field " << f;

    // A set applies it before storing the keys.
    so_vectors raw = At(0.0f);
    ASSERT_EQ(scene->ObjectVectors(0, 1.0f, true, raw, nullptr, &record), 0);
    EXPECT_FLOAT_EQ(Get(*scene, 0, 1.0f).x, 0.5f);
    EXPECT_FLOAT_EQ(Get(*scene, 0, 1.0f).opacity, 0.5f);

    // An interpolated scene never applies records again.
    auto moved = w.Scene();
    so_screen_data screen{0, 7, &record, 0};
    moved->Interpolate(nullptr, nullptr, 0, 0.0f, scene.get(), &screen, 1, 0.0f, false);
    ASSERT_EQ(moved->ObjectCount(), 1);
    EXPECT_FLOAT_EQ(Get(*moved, 0, 2.0f, nullptr, &record).x, 1.5f) << "the record counted once, when built";
}

TEST(SolScene, ObjectsAreSharedByNameAndCounted) {
    World w;
    auto scene = w.Scene();
    soObject* a = nullptr;
    soObject* b = nullptr;
    ASSERT_EQ(scene->FindObject("quad", &a), 0);
    ASSERT_EQ(scene->FindObject("quad", &b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(w.objects.UseCount(a), 2);
    EXPECT_EQ(scene->ReferenceObject(a), 2) << "the count before the raise";
    EXPECT_EQ(scene->ReleaseObject(a), 2);
    EXPECT_EQ(scene->ReleaseObject(nullptr), 0);
    soLWObject stranger("x", nullptr);
    EXPECT_EQ(scene->ReleaseObject(&stranger), -1);
    EXPECT_EQ(scene->ReferenceObject(&stranger), -1);

    const int index = scene->AddNewObject(a);
    EXPECT_EQ(w.objects.UseCount(a), 3);
    {
        auto copy = w.Scene();
        *copy = *scene;
        EXPECT_EQ(copy->ObjectCount(), 1);
        EXPECT_EQ(w.objects.UseCount(a), 4) << "a copy holds the object too";
        *copy = *copy;
        EXPECT_EQ(w.objects.UseCount(a), 4);
    }
    EXPECT_EQ(w.objects.UseCount(a), 3);
    EXPECT_EQ(scene->DeleteObject(index), 0);
    EXPECT_EQ(scene->DeleteObject(index), -1);
    scene->ReleaseObject(a);
    EXPECT_EQ(scene->ReleaseObject(a), 0) << "the last release deletes it";
    EXPECT_EQ(w.objects.UseCount(a), 0);
}

// Where object `index` of a transition stands at times 0 and 2.
struct Track {
    float x0, x2, opacity0, opacity2, scale0;
};

Track TrackOf(soScene& t, int index) {
    const so_vectors a = Get(t, index, 0.0f), b = Get(t, index, 2.0f);
    return {a.x, b.x, a.opacity, b.opacity, a.scaleX};
}

TEST(SolTransition, MatchedObjectsMoveAndOthersBuild) {
    World w;
    auto from = w.Scene();
    auto to = w.Scene();
    AddScreen(*from, 0, 0, At(-1.0f)); // layer 7 through its screen
    AddScreen(*from, 1, 0, At(-2.0f)); // layer 8: nothing shows it after
    AddScreen(*from, 3, 0, At(-3.0f)); // no screen 3: left out
    AddScreen(*to, 2, 0, At(4.0f));    // layer 7 again, on another screen
    AddScreen(*to, 0, 9, At(5.0f));    // layer 9 on screen 0
    zRecord out, in;
    out.SetRect(kSoBuildInOut, zRect(340, 0x10, 2, 0x4));
    in.SetRect(kSoBuildInOut, zRect(0x10 | 0x40, 340, 0x8 | 0x10, 2));
    const so_screen_data fromScreens[] = {{0, 7, nullptr, 0}, {1, 8, &out, 0}};
    const so_screen_data toScreens[] = {{2, 7, nullptr, 1}, {0, 9, &in, 1}};

    auto t = w.Scene();
    ASSERT_EQ(t->Interpolate(from.get(), fromScreens, 2, 0.0f, to.get(), toScreens, 2, 0.0f, false), 0);
    EXPECT_EQ(t->InterpolationCount(), 1);
    ASSERT_EQ(t->ObjectCount(), 3);
    so_object_data d;
    Get(*t, 0, 0.0f, &d);
    EXPECT_EQ(d.screen, 2) << "the moving object takes the incoming screen";
    EXPECT_EQ(d.id, 7);
    const Track moving = TrackOf(*t, 0);
    EXPECT_FLOAT_EQ(moving.x0, -1.0f);
    EXPECT_FLOAT_EQ(moving.x2, 4.0f);
    EXPECT_NEAR(Get(*t, 0, 1.0f).x, 1.5f, 1e-5);

    // Layer 8 builds out to the left (width 7.2), spinning, keeping its opacity.
    const Track gone = TrackOf(*t, 1);
    EXPECT_FLOAT_EQ(gone.x0, -2.0f);
    EXPECT_FLOAT_EQ(gone.x2, -2.0f - 14.4f - 3.6f);
    EXPECT_FLOAT_EQ(gone.opacity2, 1.0f);
    EXPECT_FLOAT_EQ(Get(*t, 1, 2.0f).bank, -15.0f);
    Get(*t, 1, 0.0f, &d);
    EXPECT_EQ(d.id, 8) << "an object of any layer takes its screen's";

    // Layer 9 builds in, doubled and eased, from where it stands (left and right bits cancel).
    const Track come = TrackOf(*t, 2);
    EXPECT_FLOAT_EQ(come.x0, 5.0f);
    EXPECT_FLOAT_EQ(come.scale0, 2.0f);
    EXPECT_FLOAT_EQ(Get(*t, 2, 2.0f).scaleX, 1.0f);
    EXPECT_NEAR(Get(*t, 2, 1.0f).scaleX, 2.0f - 1.75f / 2.0f, 1e-5) << "eased: 1.75 of 2 at half-time";
    EXPECT_FLOAT_EQ(Get(*t, 2, 1.0f).opacity, 1.0f) << "no fade asked";
}

TEST(SolTransition, DefaultBuildsFadeInPlace) {
    const struct {
        const char* what;
        bool noMatching;
        int secondFromID; // id of a second outgoing object on screen 0
        int objects;
    } cases[] = {
        {"no matching: everything builds", true, 0, 3},
        {"two outgoing objects of one layer: only the first moves", false, 7, 2},
    };
    for (const auto& c : cases) {
        World w;
        auto from = w.Scene();
        auto to = w.Scene();
        AddScreen(*from, 0, 0, At(1.0f));
        AddScreen(*from, 0, c.secondFromID, At(2.0f));
        AddScreen(*to, 0, 0, At(3.0f));
        const so_screen_data a[] = {{0, 7, nullptr, 0}};
        const so_screen_data b[] = {{0, 7, nullptr, 1}};
        auto t = w.Scene();
        t->Interpolate(from.get(), a, 1, 0.0f, to.get(), b, 1, 0.0f, c.noMatching);
        ASSERT_EQ(t->ObjectCount(), c.objects) << c.what;
        // The second outgoing object fades out where it stands.
        const Track fade = TrackOf(*t, 1);
        EXPECT_FLOAT_EQ(fade.x0, 2.0f) << c.what;
        EXPECT_FLOAT_EQ(fade.x2, 2.0f) << c.what;
        EXPECT_FLOAT_EQ(fade.opacity0, 1.0f) << c.what;
        EXPECT_FLOAT_EQ(fade.opacity2, 0.0f) << c.what;
        if (c.noMatching) {
            const Track in = TrackOf(*t, 2);
            EXPECT_FLOAT_EQ(in.opacity0, 0.0f);
            EXPECT_FLOAT_EQ(in.opacity2, 1.0f);
            EXPECT_FLOAT_EQ(in.x0, 3.0f);
        } else {
            const Track moved = TrackOf(*t, 0);
            EXPECT_FLOAT_EQ(moved.x0, 1.0f);
            EXPECT_FLOAT_EQ(moved.x2, 3.0f);
        }
    }
}

TEST(SolTransition, LightsPairByIndex) {
    World w;
    auto from = w.Scene();
    auto to = w.Scene();
    from->add_new_light(); // 2 lights
    to->add_new_light();
    const int third = to->add_new_light(); // 3 lights
    so_vectors v;
    so_light_data data;
    v.x = 9.0f;
    to->LightVectors(third, 0.0f, true, v, data);
    auto t = w.Scene();
    t->Interpolate(from.get(), nullptr, 0, 0.0f, to.get(), nullptr, 0, 0.0f, false);
    auto* lw = dynamic_cast<soLWScene*>(t.get());
    ASSERT_NE(lw, nullptr);
    EXPECT_EQ(lw->LightCount(), 3) << "its own default light and two pairs";
    ASSERT_EQ(t->LightVectors(2, 2.0f, false, v, data), 0);
    EXPECT_FLOAT_EQ(v.x, 0.0f) << "the third light of the incoming scene has no partner";
}

TEST(SolTransition, SubScenesMapObjectsOntoTheirScreens) {
    World w;
    auto a = w.Scene();
    auto b = w.Scene();
    AddScreen(*a, 1, 0, At(1.0f)); // second screen given
    AddScreen(*a, 5, 0, At(2.0f)); // beyond the screens: keeps its keys
    so_vectors late = At(6.0f);
    a->ObjectVectors(1, 2.0f, true, late, nullptr, nullptr);
    AddScreen(*b, 0, 0, At(3.0f));
    zRecord layer;
    layer.SetFloatPoint(kSoPos, zFloatPoint(0.5f, 0.0f));
    const so_screen_data aScreens[] = {{0, 4, nullptr, 0}, {2, 5, nullptr, 0}, {2, 0, &layer, 0}};
    const so_screen_data bScreens[] = {{0, 6, nullptr, 1}};
    auto t = w.Scene();
    t->AddSubScene(a.get(), aScreens, 3, 1.0f, b.get(), bScreens, 1, 0.0f);
    ASSERT_TRUE(t->IsSubSceneTransition());
    soScene *sa = nullptr, *sb = nullptr;
    float ta = 0, tb = 0;
    ASSERT_EQ(t->SubSceneInfo(0, &sa, &sb, &ta, &tb), 0);
    EXPECT_EQ(sa, a.get());
    EXPECT_EQ(sb, b.get());
    EXPECT_FLOAT_EQ(ta, 1.0f);
    so_object_data d;
    Get(*a, 0, 0.0f, &d);
    EXPECT_EQ(d.screen, 2);
    EXPECT_EQ(d.id, 5);
    EXPECT_FLOAT_EQ(Get(*a, 0, 0.0f).x, 1.5f) << "the record of the screen's id-0 entry applies";
    EXPECT_FLOAT_EQ(Get(*a, 0, 2.0f).x, 1.5f) << "still for the whole transition";
    EXPECT_FLOAT_EQ(Get(*a, 1, 2.0f).x, 6.0f) << "unmapped objects keep their keys";
    Get(*b, 0, 0.0f, &d);
    EXPECT_EQ(d.id, 6);
    EXPECT_EQ(t->SubSceneInfo(1, &sa, &sb, &ta, &tb), -1);
}

TEST(SolSceneRenderer, DrawOrderRecordsSidesAndTiles) {
    World w;
    auto scene = w.Scene();
    for (int i = 0; i < 6; ++i)
        AddScreen(*scene, i, 0, At(0.0f));
    struct Renderer : soSceneRenderer {
        int Initalize(int, int) override { return 0; }
        void UpdateProjectionSize(int, int) override {}
        int Draw(soScene*, const so_screen_data*, int, float, float, unsigned, soXIDrawingFunctions*, int,
                 void*) override {
            return 0;
        }
    } renderer;
    renderer.DoDepthSort(*scene, 0.0f);
    ASSERT_EQ(renderer.SortedCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(renderer.SortEntries()[i].index, 5 - i) << "the last object is drawn first";

    zRecord r1, r2, r3;
    const so_screen_data screens[] = {{0, 3, &r1, 0}, {0, 4, &r2, 1}, {0, 4, &r3, 1}, {1, 0, &r1, 1}};
    const struct {
        int screen, id, found;
        const zRecord* first;
    } cases[] = {{0, 4, 2, &r2}, {0, 9, 1, &r1}, {1, 0, 1, &r1}, {2, 0, 0, nullptr}};
    for (const auto& c : cases) {
        so_object_data d;
        d.screen = c.screen;
        d.id = c.id;
        const zRecord* out[2] = {};
        EXPECT_EQ(soSceneRenderer::FindRecordsForScreen(screens, 4, d, out, 2), c.found);
        EXPECT_EQ(out[0], c.first);
    }
    const so_screen_data* first = nullptr;
    EXPECT_EQ(soSceneRenderer::GetScreensForTransition(screens, 4, 1, &first), 3);
    EXPECT_EQ(first, &screens[1]);
    EXPECT_EQ(soSceneRenderer::GetScreensForTransition(screens, 4, 2, &first), 0);
    EXPECT_EQ(first, &screens[0]);

    // Tiles of 50 % by 50 % at scale 2: along the row, then wrapping down, until below the screen.
    so_object_data tiled;
    tiled.flags = kSoObjectTiled;
    tiled.tileWidth = tiled.tileHeight = 50.0f;
    so_vectors v = At(3.0f, 0.0f);
    v.scaleX = v.scaleY = 2.0f;
    so_tile_data tile;
    soSceneRenderer::MakeTileData(tile, v, tiled, *scene);
    EXPECT_FLOAT_EQ(tile.vectors[6], 2.0f);
    EXPECT_FLOAT_EQ(tile.maxOrthoX, 3.6f);
    EXPECT_EQ(scene->TileObject(tiled, v), 0);
    EXPECT_FLOAT_EQ(v.x, 4.0f);
    EXPECT_EQ(scene->TileObject(tiled, v), 0);
    EXPECT_FLOAT_EQ(v.x, 0.5f - 3.6f);
    EXPECT_FLOAT_EQ(v.y, -1.0f);
    v.x = 4.0f;
    v.y = -2.5f;
    EXPECT_EQ(scene->TileObject(tiled, v), -1) << "below -(0.5 + 2.4)";
}

} // namespace
