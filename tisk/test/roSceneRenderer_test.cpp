// The scene renderer's groups, transition scenes and outputs, and the scene list.
#include "roBuffer.h"
#include "roRenderPlug.h"
#include "roSceneList.h"
#include "roSceneRenderer.h"
#include "soObjectManager.h"
#include "soScene.h"
#include "soTextureManager.h"
#include "soXIRenderTarget.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// The managers every scene of these tests shares.
struct Managers {
    soTextureManager* textures = new soTextureManager;
    soObjectManager objects{textures};
    ~Managers() { textures->Release(); }
};

Managers& Shared() {
    static Managers managers;
    return managers;
}

soScene* EmptyScene() {
    return soScene::Factory(*Shared().textures, Shared().objects);
}

// A scene of one screen object on screen 0 at x; id 0 shows any layer of that screen.
soScene* SceneWithObject(int id, float x) {
    soScene* scene = EmptyScene();
    soObject* object = nullptr;
    EXPECT_EQ(scene->FindObject("screen", &object), 0);
    const int index = scene->AddNewObject(object);
    scene->ReleaseObject(object);
    so_object_data d;
    d.id = id;
    so_vectors v;
    v.x = x;
    scene->ObjectVectors(index, 0.0f, true, v, &d, nullptr);
    return scene;
}

// A list whose clock the test sets and which loads the scenes it was given.
class TestSceneList : public roSceneList {
public:
    int fullScreen = 0;
    long long now = 0;
    int emptyMade = 0;
    int loads = 0;
    std::map<int, float> loadable; // id -> tx of its one object

    int GetFullScreenSceneID() override { return fullScreen; }
    soScene* scene_list_create_empty() override {
        ++emptyMade;
        return EmptyScene();
    }
    int scene_list_couldnt_find_scene(int id, soScene** out) override {
        ++loads;
        auto found = loadable.find(id);
        if (found == loadable.end()) return roSceneList::scene_list_couldnt_find_scene(id, out);
        *out = SceneWithObject(id * 10, found->second);
        return 0;
    }

protected:
    long long scene_list_now() override { return now; }
};

// A buffer that can be drawn into as a render target; logs begin modes and ends (-1).
class TargetBuffer : public roBuffer, public soXIRenderTarget {
public:
    std::vector<int> log;
    explicit TargetBuffer(int id) { set_buffer_id(id); }
    int QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "soXIRenderTarget"))
            return GetInterface(static_cast<soXIRenderTarget*>(this), out);
        return roBuffer::QueryInterface(name, out);
    }
    int AddRef() override { return roBuffer::AddRef(); }
    int Release() override { return roBuffer::Release(); }
    void BeginRenderTarget(int mode) override { log.push_back(mode); }
    void EndRenderTarget() override { log.push_back(-1); }
    bool IsRenderTargetInitialized() override { return true; }
};

struct Draw {
    soScene* scene;
    std::vector<so_screen_data> screens;
    float t;
    unsigned value;
    int group;
    std::map<int, int> slots; // texture index -> source id bound there as it drew
};

class RecordingRenderer : public roSceneRenderer {
public:
    std::vector<Draw> draws;
    std::vector<std::pair<int, int>> textures; // source id, texture index
    std::map<int, int> slots;
    int clears = 0, unbinds = 0;

    void UpdateProjectionSize(int, int) override {}
    void set_texture(roBuffer*, const moMediaRecord*, const ro_render_plug&, int sourceID,
                     int index) override {
        textures.emplace_back(sourceID, index);
        slots[index] = sourceID;
    }
    void clear_zbuffer() override { ++clears; }
    void unbind_all_textures() override { ++unbinds; }
    void draw_scene(soScene* scene, const so_screen_data* screens, int count, float t, unsigned value,
                    int group) override {
        draws.push_back(
            {scene, std::vector<so_screen_data>(screens, screens + count), t, value, group, slots});
    }
    int ClassID() override { return 0x52736374; }
};

ro_render_plug Input(int source, int group, int scene, int side = 0, int transition = 0, int channel = 1) {
    ro_render_plug p;
    p.sourceID = source;
    p.layerZOrder = group;
    p.sceneID = scene;
    p.transitionSide = side;
    p.transitionEventID = transition;
    p.channelID = channel;
    return p;
}

struct Fixture {
    TestSceneList list;
    RecordingRenderer renderer;
    ro_render_settings settings;
    TargetBuffer* target = new TargetBuffer(3);
    ro_render_plug output;
    Fixture() {
        for (int id : {11, 12, 13, 4, 30})
            list.AddScene(id, SceneWithObject(0, static_cast<float>(id)));
        settings.sceneList = &list;
        settings.renderFlags = 0x40;
        output.buffer = target;
    }
    ~Fixture() { target->Release(); }
    soScene* Listed(int id) {
        soScene* s = nullptr;
        list.BorrowScene(id, &s);
        list.ReturnScene(id);
        return s;
    }
    int Render(std::vector<ro_render_plug> inputs, ro_render_plug* outputs, int count) {
        return renderer.Render(inputs.data(), static_cast<int>(inputs.size()), outputs, count, settings);
    }
    int Render(std::vector<ro_render_plug> inputs) { return Render(std::move(inputs), &output, 1); }
};

TEST(TiskSceneRenderer, GroupsAreDrawnOnceEachInAscendingOrder) {
    Fixture f;
    ASSERT_EQ(f.Render({Input(1, 5, 11, 0, 0, 1), Input(2, -3, 12, 0, 0, 2), Input(3, 5, 11, 0, 0, 3),
                        Input(4, 10'000'000, 11, 0, 0, 4), Input(5, -10'000'000, 11, 0, 0, 5)}),
              0);
    ASSERT_EQ(f.renderer.draws.size(), 2u);
    EXPECT_EQ(f.renderer.draws[0].group, -3);
    EXPECT_EQ(f.renderer.draws[0].scene, f.Listed(12));
    EXPECT_EQ(f.renderer.draws[1].group, 5);
    ASSERT_EQ(f.renderer.draws[1].screens.size(), 2u);
    EXPECT_EQ(f.renderer.draws[1].screens[0].id, 1);
    EXPECT_EQ(f.renderer.draws[1].screens[1].screen, 2);
    EXPECT_EQ(f.renderer.draws[1].value, 0x40u);
    // Inputs of groups out of range are not even bound.
    const std::vector<std::pair<int, int>> bound = {{2, 1}, {1, 0}, {3, 2}};
    EXPECT_EQ(f.renderer.textures, bound);
    EXPECT_EQ(f.renderer.clears, 2);
    EXPECT_EQ(f.renderer.unbinds, 2);
    EXPECT_EQ(f.list.UseCount(11), 0) << "borrowed scenes are returned";
    EXPECT_EQ(f.list.UseCount(12), 0);
}

TEST(TiskSceneRenderer, PlainGroupDrawsItsLayerScene) {
    const struct {
        const char* what;
        int sceneID;
        int outputID;
        int expectedScene;
        std::vector<int> targetLog;
    } cases[] = {
        {"own scene into a render target", 11, 3, 11, {2, -1}},
        {"scene 0 is the full-screen scene", 0, 3, 4, {2, -1}},
        {"the output device is no render target", 12, -1, 12, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.list.fullScreen = 4;
        f.target->set_buffer_id(c.outputID);
        f.settings.progress = 0.25f;
        ASSERT_EQ(f.Render({Input(1, 2, c.sceneID)}), 0);
        ASSERT_EQ(f.renderer.draws.size(), 1u) << c.what;
        EXPECT_EQ(f.renderer.draws[0].scene, f.Listed(c.expectedScene)) << c.what;
        EXPECT_FLOAT_EQ(f.renderer.draws[0].t, 0.5f) << c.what;
        EXPECT_EQ(f.target->log, c.targetLog) << c.what;
        const ro_scene_state* state = f.renderer.StateFor(2);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->transitionScene, nullptr) << c.what;
        EXPECT_EQ(state->lastKeySource, 1);
        EXPECT_FLOAT_EQ(state->lastParameter, 0.5f);
    }
}

TEST(TiskSceneRenderer, GroupWithoutSceneIsSkippedWithoutError) {
    Fixture f;
    ASSERT_EQ(f.Render({Input(1, 1, 99), Input(2, 2, 11)}), 0);
    ASSERT_EQ(f.renderer.draws.size(), 1u);
    EXPECT_EQ(f.renderer.draws[0].group, 2);
    EXPECT_EQ(f.renderer.clears, 1);
    ASSERT_NE(f.renderer.StateFor(1), nullptr);
    EXPECT_EQ(f.renderer.StateFor(1)->savedInputs.size(), 1u) << "the inputs are still saved";
    // Without a scene list nothing can be drawn either.
    f.settings.sceneList = nullptr;
    EXPECT_EQ(f.Render({Input(2, 2, 11)}), 0);
    EXPECT_EQ(f.renderer.draws.size(), 1u);
}

// One source on both sides of a transition, on screen 0: the outgoing side in scene 11 (its
// object at x 11), the incoming in scene 12 (x 12) or another.
std::vector<ro_render_plug> Transition(int sceneB = 12) {
    return {Input(7, 1, 11, 0, 50, 1), Input(7, 1, sceneB, 1, 50, 1)};
}

float DrawnTx(const Draw& d) {
    so_vectors v;
    EXPECT_EQ(d.scene->ObjectVectors(0, d.t, false, v, nullptr, nullptr), 0);
    return v.x;
}

TEST(TiskSceneRenderer, InterpolatedTransitionIsBuiltOnceAndRebuiltWhenNeeded) {
    Fixture f;
    f.settings.sceneID = 0;
    const int before = f.list.emptyMade;
    const struct {
        const char* what;
        float progress;
        std::vector<ro_render_plug> inputs;
        int built;     // new transition scenes made by this frame
        float drawnTx; // the moving object's place as drawn
    } frames[] = {
        {"first frame builds", 0.25f, Transition(), 1, 11.25f},
        {"progress onward keeps the scene", 0.5f, Transition(), 0, 11.5f},
        {"progress backward rebuilds", 0.25f, Transition(), 1, 11.5f + 0.25f * 0.5f},
        {"changed inputs rebuild", 0.25f, Transition(13), 1, 11.625f + 0.25f * (13.0f - 11.625f)},
    };
    int made = before;
    for (const auto& frame : frames) {
        f.renderer.draws.clear();
        f.settings.progress = frame.progress;
        ASSERT_EQ(f.Render(frame.inputs), 0);
        EXPECT_EQ(f.list.emptyMade - made, frame.built) << frame.what;
        made = f.list.emptyMade;
        ASSERT_EQ(f.renderer.draws.size(), 1u) << frame.what;
        const Draw& d = f.renderer.draws[0];
        const ro_scene_state* state = f.renderer.StateFor(1);
        ASSERT_NE(state->transitionScene, nullptr) << frame.what;
        EXPECT_EQ(d.scene, state->transitionScene) << frame.what;
        EXPECT_FLOAT_EQ(d.t, 2 * frame.progress) << frame.what;
        EXPECT_NEAR(DrawnTx(d), frame.drawnTx, 1e-5) << frame.what;
        ASSERT_EQ(d.screens.size(), 2u);
        EXPECT_EQ(d.screens[1].side, 1);
        so_vectors v;
        so_object_data data;
        d.scene->ObjectVectors(0, 0.0f, false, v, &data, nullptr);
        EXPECT_EQ(data.id, 7) << "the moving object shows the source's layer";
        EXPECT_EQ(data.screen, 0);
        EXPECT_EQ(state->incomingSceneID, frame.inputs[1].sceneID);
    }
    EXPECT_EQ(f.list.UseCount(11), 0);
    EXPECT_EQ(f.list.UseCount(12), 0);

    // The transition is over: the layer's own scene again, and no transition scene held.
    f.renderer.draws.clear();
    ASSERT_EQ(f.Render({Input(7, 1, 12, 0, 0, 3)}), 0);
    ASSERT_EQ(f.renderer.draws.size(), 1u);
    EXPECT_EQ(f.renderer.draws[0].scene, f.Listed(12));
    EXPECT_EQ(f.renderer.StateFor(1)->transitionScene, nullptr);
}

// The outgoing side of a scene-based transition: what its first object shows and where it
// stands at time 2.
std::pair<int, float> OutgoingSide(const soScene* transition) {
    EXPECT_TRUE(transition->IsSubSceneTransition());
    soScene* a = nullptr;
    if (transition->SubSceneInfo(0, &a, nullptr, nullptr, nullptr) != 0 || !a) return {-1, 0.0f};
    so_vectors v;
    so_object_data d;
    EXPECT_EQ(a->ObjectVectors(0, 2.0f, false, v, &d, nullptr), 0);
    return {d.id, v.x};
}

TEST(TiskSceneRenderer, ModeChangeAndNewKeySourceStartAFreshTransition) {
    Fixture f;
    f.settings.progress = 0.5f;
    f.settings.sceneID = 0;
    ASSERT_EQ(f.Render(Transition()), 0);
    ASSERT_NE(f.renderer.StateFor(1)->transitionScene, nullptr);

    // From interpolation (stored mode 0) to the scene-based transition in scene 30: the old
    // transition scene becomes the outgoing side, taken where it was last drawn.
    f.settings.sceneID = 30;
    f.settings.progress = 0.75f;
    ASSERT_EQ(f.Render(Transition()), 0);
    const ro_scene_state* state = f.renderer.StateFor(1);
    soScene* based = state->transitionScene;
    ASSERT_NE(based, nullptr);
    EXPECT_NE(based, f.Listed(30)) << "an owned copy";
    EXPECT_EQ(based->ObjectCount(), 1);
    // Where the interpolation stood when last drawn (t 1), held still for the whole transition.
    EXPECT_EQ(OutgoingSide(based), (std::pair<int, float>{7, 11.5f}));
    const soScene::so_sub_scene* sub = based->SubSceneAt(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_FLOAT_EQ(sub->timeA, 1.0f);
    EXPECT_EQ(sub->countA, 2) << "the old transition's screens, both sides";
    EXPECT_EQ(sub->countB, 1);
    EXPECT_FLOAT_EQ(sub->timeB, 0.0f);
    EXPECT_EQ(based->SubSceneInfo(1, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(state->fromSceneID, 11);
    EXPECT_EQ(state->toSceneID, 12);
    EXPECT_EQ(f.list.UseCount(30), 0);

    // A stored non-zero mode that changes clears the scenes first: a dissolve from scene 11.
    f.settings.sceneID = -1;
    ASSERT_EQ(f.Render(Transition()), 0);
    soScene* dissolve = f.renderer.StateFor(1)->transitionScene;
    ASSERT_NE(dissolve, nullptr);
    EXPECT_FALSE(dissolve->IsSubSceneTransition());
    EXPECT_EQ(dissolve->ObjectCount(), 2) << "nothing moves in a dissolve";
    EXPECT_FLOAT_EQ(DrawnTx(f.renderer.draws.back()), 11.0f);

    // Another source in front: the state's scenes are cleared, the outgoing side is scene 11.
    f.settings.sceneID = 30;
    ASSERT_EQ(f.Render({Input(8, 1, 11, 0, 50, 1), Input(8, 1, 12, 1, 50, 2)}), 0);
    based = f.renderer.StateFor(1)->transitionScene;
    ASSERT_NE(based, nullptr);
    EXPECT_EQ(OutgoingSide(based), (std::pair<int, float>{8, 11.0f})) << "scene 11 mapped onto source 8";
    EXPECT_EQ(f.renderer.StateFor(1)->lastKeySource, 8);
}

TEST(TiskSceneRenderer, TwoOutputsDrawTheSidesApartAndSkipWhatDidNotChange) {
    Fixture f;
    f.settings.sceneID = 0;
    TargetBuffer* second = new TargetBuffer(4);
    roBuffer inA, inB;
    inA.m_changeCount = 5;
    inB.m_changeCount = 9;
    ro_render_plug outputs[2];
    outputs[0].buffer = f.target;
    outputs[1].buffer = second;
    auto inputs = [&] {
        std::vector<ro_render_plug> in = {Input(1, 1, 11, 0, 50, 1), Input(2, 1, 12, 1, 50, 2)};
        in[0].buffer = &inA;
        in[1].buffer = &inB;
        return in;
    };
    ASSERT_EQ(f.Render(inputs(), outputs, 2), 0);
    ASSERT_EQ(f.renderer.draws.size(), 2u);
    EXPECT_EQ(f.renderer.draws[0].scene, f.Listed(11)) << "the outgoing side in its own scene";
    EXPECT_FLOAT_EQ(f.renderer.draws[0].t, 0.0f);
    ASSERT_EQ(f.renderer.draws[0].screens.size(), 1u);
    EXPECT_EQ(f.renderer.draws[0].screens[0].id, 1);
    EXPECT_EQ(f.renderer.draws[1].scene, f.renderer.StateFor(1)->transitionScene);
    EXPECT_FLOAT_EQ(f.renderer.draws[1].t, 2.0f);
    ASSERT_EQ(f.renderer.draws[1].screens.size(), 1u);
    EXPECT_EQ(f.renderer.draws[1].screens[0].id, 2);
    EXPECT_EQ(f.target->log, (std::vector<int>{3, -1}));
    EXPECT_EQ(second->log, (std::vector<int>{3, -1}));

    const struct {
        const char* what;
        int changeA, changeB, flags;
        std::vector<int> drawnOutputs;
    } frames[] = {
        {"nothing changed", 5, 9, 0, {}},
        {"the incoming input changed", 5, 10, 0, {1}},
        {"the outgoing input changed, flag 2", 6, 10, 2, {0}},
    };
    for (const auto& frame : frames) {
        f.renderer.draws.clear();
        f.target->log.clear();
        second->log.clear();
        inA.m_changeCount = frame.changeA;
        inB.m_changeCount = frame.changeB;
        f.settings.transitionFlags = frame.flags;
        ASSERT_EQ(f.Render(inputs(), outputs, 2), 0);
        std::vector<int> drawn;
        if (!f.target->log.empty()) drawn.push_back(0);
        if (!second->log.empty()) drawn.push_back(1);
        EXPECT_EQ(drawn, frame.drawnOutputs) << frame.what;
        EXPECT_EQ(f.renderer.draws.size(), frame.drawnOutputs.size()) << frame.what;
        const int mode = frame.flags & 2 ? 2 : 3;
        for (auto* log : {&f.target->log, &second->log}) {
            if (!log->empty()) {
                EXPECT_EQ(log->front(), mode) << frame.what;
            }
        }
    }
    // Unchanged inputs whose counts sum to 0 are always drawn.
    inA.m_changeCount = inB.m_changeCount = 0;
    f.renderer.draws.clear();
    f.Render(inputs(), outputs, 2);
    f.renderer.draws.clear();
    f.Render(inputs(), outputs, 2);
    EXPECT_EQ(f.renderer.draws.size(), 2u);
    second->Release();
}

// Both sides show their pictures on screen 0 (channel 1): each side is drawn
// with its own picture bound there, not with the one bound last.
TEST(TiskSceneRenderer, EachSideIsDrawnWithItsOwnPictures) {
    Fixture f;
    TargetBuffer* second = new TargetBuffer(4);
    roBuffer inA, inB;
    inA.m_changeCount = inB.m_changeCount = 1;
    ro_render_plug outputs[2];
    outputs[0].buffer = f.target;
    outputs[1].buffer = second;
    std::vector<ro_render_plug> in = {Input(1, 1, 11, 0, 50, 1), Input(2, 1, 12, 1, 50, 1)};
    in[0].buffer = &inA;
    in[1].buffer = &inB;
    ASSERT_EQ(f.Render(in, outputs, 2), 0);
    ASSERT_EQ(f.renderer.draws.size(), 2u);
    EXPECT_EQ(f.renderer.draws[0].slots[0], 1) << "the outgoing side drew the incoming picture";
    EXPECT_EQ(f.renderer.draws[1].slots[0], 2);
    second->Release();
}

// A side is kept only while it would be drawn from the same pictures: the
// change counts of other pictures may add up to the same sum.
TEST(TiskSceneRenderer, ASideFromOtherPicturesIsDrawnAgainWhateverTheirCounts) {
    Fixture f;
    TargetBuffer* second = new TargetBuffer(4);
    roBuffer first[2], other[2];
    for (roBuffer* b : {&first[0], &first[1], &other[0], &other[1]})
        b->m_changeCount = 3;
    ro_render_plug outputs[2];
    outputs[0].buffer = f.target;
    outputs[1].buffer = second;
    const auto render = [&](roBuffer* pictures) {
        std::vector<ro_render_plug> in = {Input(1, 1, 11, 0, 50, 1), Input(2, 1, 12, 1, 50, 2)};
        in[0].buffer = &pictures[0];
        in[1].buffer = &pictures[1];
        f.renderer.draws.clear();
        f.target->log.clear();
        second->log.clear();
        return f.Render(in, outputs, 2);
    };
    ASSERT_EQ(render(first), 0);
    ASSERT_EQ(render(first), 0);
    EXPECT_TRUE(f.renderer.draws.empty()) << "the same pictures unchanged are not drawn again";
    ASSERT_EQ(render(other), 0);
    EXPECT_EQ(f.renderer.draws.size(), 2u);
    EXPECT_FALSE(f.target->log.empty());
    EXPECT_FALSE(second->log.empty());
    second->Release();
}

TEST(TiskSceneRenderer, SourceOnBothSidesJoinsOneGroup) {
    Fixture f;
    ASSERT_EQ(f.Render({Input(3, 1, 11, 0, 50, 1), Input(3, 2, 12, 1, 50, 2), Input(4, 1, 11, 0, 0, 3)}), 0);
    ASSERT_EQ(f.renderer.draws.size(), 2u);
    EXPECT_EQ(f.renderer.draws[0].group, 1);
    EXPECT_EQ(f.renderer.draws[0].screens.size(), 1u);
    EXPECT_EQ(f.renderer.draws[1].group, 2);
    ASSERT_EQ(f.renderer.draws[1].screens.size(), 2u) << "both sides of source 3 in group 2";
    EXPECT_EQ(f.renderer.draws[1].screens[0].side, 0);
    EXPECT_EQ(f.renderer.draws[1].screens[1].side, 1);
}

TEST(TiskSceneList, BorrowsReturnsAndLoads) {
    TestSceneList list;
    list.loadable[21] = 2.0f;
    soScene* scene = reinterpret_cast<soScene*>(1);
    EXPECT_EQ(list.BorrowScene(5, &scene), -28) << "the base list loads nothing";
    EXPECT_EQ(scene, nullptr);
    ASSERT_EQ(list.BorrowScene(21, &scene), 0);
    ASSERT_NE(scene, nullptr);
    soScene* again = nullptr;
    ASSERT_EQ(list.BorrowScene(21, &again), 0);
    EXPECT_EQ(again, scene);
    EXPECT_EQ(list.loads, 2) << "loaded once";
    EXPECT_EQ(list.UseCount(21), 2);
    EXPECT_EQ(list.ReturnScene(21), 0);
    EXPECT_EQ(list.ReturnScene(21), 0);
    EXPECT_EQ(list.ReturnScene(21), 0);
    EXPECT_EQ(list.UseCount(21), 0) << "more returns than loans do not go below 0";
    EXPECT_EQ(list.ReturnScene(22), roSceneList::kErrNotListed);

    soScene* own = nullptr;
    ASSERT_EQ(list.GetAndOwnScene(21, &own), 0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, scene);
    EXPECT_EQ(own->ObjectCount(), 1);
    EXPECT_EQ(list.UseCount(21), 0);
    delete own;

    roSceneList base;
    base.AddScene(1, SceneWithObject(1, 0.0f));
    EXPECT_EQ(base.GetAndOwnScene(1, &own), roSceneList::kErrNoScene) << "the base list makes no empty scene";
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(base.UseCount(1), 0);
}

TEST(TiskSceneList, RecyclesTheFirstIdleEntryOnlyOnceThreeAreListed) {
    const struct {
        const char* what;
        int inUse;        // id borrowed before the fourth is added, 0 for none
        long long age;    // microseconds since the three were last used
        int expectedGone; // id replaced, 0 when the fourth is appended
    } cases[] = {
        {"idle and old", 0, 10'000'001, 1},
        {"exactly 10 s is not old", 0, 10'000'000, 0},
        {"the first is in use", 1, 20'000'000, 2},
    };
    for (const auto& c : cases) {
        TestSceneList list;
        for (int id : {1, 2, 3})
            list.AddScene(id, SceneWithObject(id, 0.0f));
        soScene* held = nullptr;
        if (c.inUse) list.BorrowScene(c.inUse, &held);
        list.now = c.age;
        list.AddScene(4, SceneWithObject(4, 0.0f));
        EXPECT_EQ(list.EntryCount(), c.expectedGone ? 3 : 4) << c.what;
        EXPECT_EQ(list.UseCount(4), 0) << c.what;
        for (int id : {1, 2, 3})
            EXPECT_EQ(list.UseCount(id) < 0, id == c.expectedGone) << c.what << " id " << id;
    }
    // Fewer than three entries: never recycled.
    TestSceneList two;
    two.AddScene(1, SceneWithObject(1, 0.0f));
    two.AddScene(2, SceneWithObject(2, 0.0f));
    two.now = 50'000'000;
    two.AddScene(3, SceneWithObject(3, 0.0f));
    EXPECT_EQ(two.EntryCount(), 3);
}

TEST(TiskSceneList, SceneVectorsOfAnObject) {
    TestSceneList list;
    list.AddScene(6, SceneWithObject(60, 1.5f));
    list.AddScene(7, nullptr);
    const struct {
        int scene, object, expected;
        float tx;
    } cases[] = {
        {6, 60, 0, 1.5f},
        {6, 61, roSceneList::kErrNoObject, 0.0f},
        {7, 60, roSceneList::kErrNoScene, 0.0f},
        {8, 60, -28, 0.0f},
    };
    for (const auto& c : cases) {
        so_vectors v;
        EXPECT_EQ(list.GetSceneVectors(c.scene, c.object, v), c.expected) << c.scene << "/" << c.object;
        EXPECT_FLOAT_EQ(v.x, c.tx);
    }
    EXPECT_EQ(list.UseCount(6), 0);
}

} // namespace
