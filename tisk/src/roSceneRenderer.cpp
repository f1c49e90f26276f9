#include "roSceneRenderer.h"

#include "roBuffer.h"
#include "roRenderPlug.h"
#include "roSceneList.h"
#include "soScene.h"
#include "soXIRenderTarget.h"
#include "zRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Layer groups outside this range are not drawn.
constexpr int kGroupLimit = 10'000'000;

using plug_list = std::vector<ro_render_plug*>;

so_screen_data screen_of(const ro_render_plug& plug) {
    so_screen_data s;
    s.screen = plug.channelID - 1;
    s.id = plug.sourceID;
    s.record = plug.record;
    s.side = plug.transitionSide;
    return s;
}

bool inputs_differ(const ro_scene_state& state, const plug_list& a, const plug_list& b) {
    if (state.savedInputs.size() != a.size() + b.size()) return true;
    size_t i = 0;
    for (const plug_list* side : {&a, &b}) {
        for (const ro_render_plug* p : *side) {
            const ro_scene_state::saved_input& s = state.savedInputs[i++];
            if (s.channelID != p->channelID || s.sceneID != p->sceneID || s.sourceID != p->sourceID ||
                s.side != p->transitionSide)
                return true;
        }
    }
    return false;
}

void save_inputs(ro_scene_state& state, const plug_list& a, const plug_list& b) {
    state.savedInputs.clear();
    for (const plug_list* side : {&a, &b})
        for (const ro_render_plug* p : *side)
            state.savedInputs.push_back(
                {p->channelID, p->sceneID, p->transitionEventID, p->sourceID, p->transitionSide});
}

int change_sum(const plug_list& inputs) {
    int sum = 0;
    for (const ro_render_plug* p : inputs)
        if (p->buffer) sum += p->buffer->m_changeCount;
    return sum;
}

bool same_buffers(const plug_list& inputs, const std::vector<const roBuffer*>& drawn) {
    if (inputs.size() != drawn.size()) return false;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i]->buffer != drawn[i]) return false;
    return true;
}

} // namespace

ro_scene_state::~ro_scene_state() {
    clear_scenes();
    save_screens({});
}

void ro_scene_state::clear_scenes() {
    delete transitionScene;
    delete fromScene;
    delete toScene;
    for (soScene* s : retired)
        delete s;
    retired.clear();
    transitionScene = fromScene = toScene = nullptr;
    fromSceneID = toSceneID = -1;
}

void ro_scene_state::save_screens(const std::vector<so_screen_data>& screens) {
    // Copies first: the screens given may hold the records being replaced.
    std::vector<so_screen_data> copies = screens;
    for (so_screen_data& s : copies)
        if (s.record) s.record = new zRecord(*s.record);
    for (so_screen_data& s : savedScreens)
        delete s.record;
    savedScreens.swap(copies);
}

roSceneRenderer::roSceneRenderer() = default;

roSceneRenderer::~roSceneRenderer() {
    for (ro_scene_state* s : m_states)
        delete s;
}

void roSceneRenderer::SetFilterStack(roBufferGroup*, roOutputDevice*, roInstruction**, int) {}

void roSceneRenderer::ClearFilterStack() {}

void roSceneRenderer::draw_scene(soScene*, const so_screen_data*, int, float, unsigned, int) {}

bool roSceneRenderer::CanMixDuringRender() {
    return true;
}

const ro_scene_state* roSceneRenderer::StateFor(int group) const {
    for (const ro_scene_state* s : m_states)
        if (s->group == group) return s;
    return nullptr;
}

ro_scene_state& roSceneRenderer::state_for(int group) {
    for (ro_scene_state* s : m_states)
        if (s->group == group) return *s;
    ro_scene_state* made = new ro_scene_state;
    made->group = group;
    m_states.push_back(made);
    return *made;
}

bool roSceneRenderer::DescribeScenes(const ro_render_plug* inputs, int inCount,
                                     const ro_render_settings& settings, std::vector<long long>& out) {
    roSceneList* list = settings.sceneList;
    if (!list || !inputs) return false;
    for (int i = 0; i < inCount; ++i)
        if (inputs[i].transitionEventID != 0) return false;
    const float t = 2.0f * settings.progress;
    const size_t start = out.size();
    auto push = [&out](const so_vectors& v) {
        const float fields[] = {v.x,      v.y,        v.z,       v.pitch,     v.heading,   v.bank,
                                v.scaleX, v.scaleY,   v.scaleZ,  v.opacity,   v.pivotX,    v.pivotY,
                                v.pivotZ, v.cropLeft, v.cropTop, v.cropRight, v.cropBottom};
        for (float f : fields) {
            uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            out.push_back(bits);
        }
    };
    for (int i = 0; i < inCount; ++i) {
        const int id = inputs[i].sceneID == 0 ? list->GetFullScreenSceneID() : inputs[i].sceneID;
        soScene* scene = nullptr;
        if (list->BorrowScene(id, &scene) != 0 || !scene) {
            out.push_back(-1);
            continue;
        }
        so_vectors v;
        bool described = scene->CameraVectors(t, false, v) == 0;
        if (described) push(v);
        for (int k = 0; described; ++k) {
            so_object_data data;
            if (scene->ObjectVectors(k, t, false, v, &data, nullptr) != 0) break;
            push(v);
            out.insert(out.end(), {data.flags, data.id, data.screen});
        }
        list->ReturnScene(id);
        if (!described) {
            out.resize(start);
            return false;
        }
    }
    return true;
}

int roSceneRenderer::Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
                            ro_render_settings& settings) {
    // What the caller told holds for this Render only.
    struct forget {
        bool& cleared;
        ~forget() { cleared = false; }
    } once{m_deviceCleared};
    if (!inputs || inCount <= 0) return 0;
    if (!outputs) outCount = 0;

    // A source standing on both sides of a transition is drawn in one group.
    std::vector<int> groups(static_cast<size_t>(inCount));
    for (int i = 0; i < inCount; ++i)
        groups[i] = inputs[i].layerZOrder;
    for (int i = 0; i < inCount; ++i) {
        bool aligned = false;
        for (int j = 0; j < inCount && !aligned; ++j)
            aligned = j != i && inputs[j].sourceID == inputs[i].sourceID &&
                      inputs[j].transitionSide != inputs[i].transitionSide && groups[j] == groups[i];
        if (aligned) break;
        for (int j = 0; j < inCount; ++j)
            if (j != i && inputs[j].sourceID == inputs[i].sourceID &&
                inputs[j].transitionSide != inputs[i].transitionSide)
                groups[i] = groups[j];
    }

    std::vector<int> order;
    for (int g : groups)
        if (g > -kGroupLimit && g < kGroupLimit) order.push_back(g);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());

    for (int group : order) {
        plug_list a, b;
        bool inTransition = false;
        for (int i = 0; i < inCount; ++i) {
            if (groups[i] != group) continue;
            ro_render_plug& p = inputs[i];
            (p.transitionSide == 0 ? a : b).push_back(&p);
            set_texture(p.buffer, p.format, p, p.sourceID, p.channelID - 1);
            if (p.transitionEventID != 0) inTransition = true;
        }
        ro_scene_state& state = state_for(group);
        ++state.useCount;
        const int key = a.empty() ? b.front()->sourceID : a.front()->sourceID;
        if (key != state.lastKeySource && state.transitionScene) state.clear_scenes();
        render_scene(state, a, b, outputs, outCount, settings, inTransition);
        state.lastKeySource = key;
    }
    return 0;
}

void roSceneRenderer::render_scene(ro_scene_state& state, const plug_list& a, const plug_list& b,
                                   ro_render_plug* outputs, int outCount, ro_render_settings& settings,
                                   bool inTransition) {
    const int mode = settings.sceneID;
    const float parameter = 2.0f * settings.progress;
    roSceneList* list = settings.sceneList;

    std::vector<so_screen_data> screens;
    for (const plug_list* side : {&a, &b})
        for (const ro_render_plug* p : *side)
            screens.push_back(screen_of(*p));

    if (inTransition) {
        if (!state.transitionScene) {
            build_transition(state, a, b, screens, settings, mode);
        } else {
            const bool rebuild =
                inputs_differ(state, a, b) || state.lastParameter > parameter || mode != state.lastMode;
            if (mode != state.lastMode && state.lastMode != 0) state.clear_scenes();
            if (rebuild) build_transition(state, a, b, screens, settings, mode);
        }
    } else if (state.transitionScene) {
        state.clear_scenes();
    }

    auto resolve = [list](int id) { return id == 0 && list ? list->GetFullScreenSceneID() : id; };
    soScene* scene = state.transitionScene;
    int borrowedID = 0;
    bool borrowed = false;
    if (!scene && list) {
        borrowedID = resolve(a.empty() ? b.front()->sceneID : a.front()->sceneID);
        borrowed = list->BorrowScene(borrowedID, &scene) == 0 && scene;
        if (!borrowed) scene = nullptr;
    }
    if (!scene) {
        save_inputs(state, a, b);
        return;
    }

    clear_zbuffer();
    if (outCount < 2) {
        if (outCount == 1) {
            plug_list all(a);
            all.insert(all.end(), b.begin(), b.end());
            draw_to_output(state, 0, outputs[0].buffer, scene, screens.data(),
                           static_cast<int>(screens.size()), parameter, 2, all, false, settings);
        }
    } else {
        // The two sides of a transition drawn apart; more outputs are not drawn.
        const int targetMode = (settings.transitionFlags & 0x02) ? 2 : 3;
        // Each side finds its own pictures in the screen slots: both sides
        // show screen 0, and the incoming side's were bound last.
        const auto bind = [this](const plug_list& side) {
            for (const ro_render_plug* p : side)
                set_texture(p->buffer, p->format, *p, p->sourceID, p->channelID - 1);
        };
        if (!a.empty() && list) {
            const int id = resolve(a.front()->sceneID);
            soScene* own = nullptr;
            if (list->BorrowScene(id, &own) == 0 && own) {
                bind(a);
                draw_to_output(state, 0, outputs[0].buffer, own, screens.data(), static_cast<int>(a.size()),
                               0.0f, targetMode, a, true, settings);
                list->ReturnScene(id);
            }
        }
        if (!b.empty()) {
            bind(b);
            draw_to_output(state, 1, outputs[1].buffer, scene, screens.data() + a.size(),
                           static_cast<int>(b.size()), 2.0f, targetMode, b, true, settings);
        }
    }
    unbind_all_textures();
    state.lastParameter = parameter;
    state.lastMode = mode;
    if (borrowed) list->ReturnScene(borrowedID);
    save_inputs(state, a, b);
}

void roSceneRenderer::build_transition(ro_scene_state& state, const plug_list& a, const plug_list& b,
                                       const std::vector<so_screen_data>& screens,
                                       ro_render_settings& settings, int mode) {
    roSceneList* list = settings.sceneList;
    soScene* old = state.transitionScene;
    state.transitionScene = nullptr;
    if (!list) {
        delete old;
        return;
    }
    auto resolve = [list](int id) { return id == 0 ? list->GetFullScreenSceneID() : id; };
    const int fromID = resolve(a.empty() ? 0 : a.front()->sceneID);
    const int toID = resolve(b.empty() ? 0 : b.front()->sceneID);
    const int countA = static_cast<int>(a.size());
    const int countB = static_cast<int>(b.size());
    const so_screen_data* screensA = screens.data();
    const so_screen_data* screensB = screens.data() + countA;
    state.incomingSceneID = toID;

    // The outgoing side: the old transition scene as it stood, or the from-scene.
    std::vector<so_screen_data> fromUsed;
    if (old)
        fromUsed = state.savedScreens;
    else
        fromUsed.assign(screensA, screensA + countA);

    soScene* made = nullptr;
    if (mode <= 0) {
        made = list->CreateEmptyScene();
        if (made) {
            soScene* to = nullptr;
            const bool toBorrowed = list->BorrowScene(toID, &to) == 0 && to;
            soScene* from = old;
            bool fromBorrowed = false;
            if (!old) fromBorrowed = list->BorrowScene(fromID, &from) == 0 && from;
            made->Interpolate(fromBorrowed || old ? from : nullptr, fromUsed.data(),
                              static_cast<int>(fromUsed.size()), state.lastParameter,
                              toBorrowed ? to : nullptr, screensB, countB, 0.0f, mode == -1);
            if (fromBorrowed) list->ReturnScene(fromID);
            if (toBorrowed) list->ReturnScene(toID);
        }
        delete old;
    } else {
        state.fromSceneID = fromID;
        state.toSceneID = toID;
        list->GetAndOwnScene(mode, &made);
        if (!made) {
            delete old;
        } else {
            soScene* from = old;
            if (!from && list->GetAndOwnScene(fromID, &from) != 0) from = list->CreateEmptyScene();
            soScene* to = nullptr;
            list->GetAndOwnScene(toID, &to);
            // The old transition scene, now the outgoing side, may draw through them.
            for (soScene* side : {state.fromScene, state.toScene})
                if (side && side != from) state.retired.push_back(side);
            state.fromScene = from;
            state.toScene = to;
            made->AddSubScene(from, fromUsed.data(), static_cast<int>(fromUsed.size()), state.lastParameter,
                              to, screensB, countB, 0.0f);
        }
    }
    state.transitionScene = made;
    fromUsed.insert(fromUsed.end(), screensB, screensB + countB);
    state.save_screens(fromUsed);
}

void roSceneRenderer::draw_to_output(ro_scene_state& state, int index, roBuffer* buffer, soScene* scene,
                                     const so_screen_data* screens, int count, float t, int targetMode,
                                     const plug_list& inputs, bool mayskip, ro_render_settings& settings) {
    ro_scene_state::output_cache& cache = state.outputs[index];
    const int sum = change_sum(inputs);
    if (mayskip && buffer && buffer == cache.buffer && buffer->m_changeCount == cache.changeCount &&
        sum == cache.inputChangeSum && sum != 0 && same_buffers(inputs, cache.inputs))
        return;

    soXIRenderTarget* target = nullptr;
    if (buffer && buffer->buffer_id() != -1) {
        void* found = nullptr;
        if (buffer->QueryInterface("soXIRenderTarget", &found) == 0 && found)
            target = static_cast<soXIRenderTarget*>(static_cast<xIUnknown*>(found));
    }
    if (target) target->BeginRenderTarget(targetMode);
    // Only the first drawing after the device's clear finds it transparent.
    set_target_fresh(!target && m_deviceCleared);
    if (!target) m_deviceCleared = false;
    draw_scene(scene, screens, count, t, static_cast<unsigned>(settings.renderFlags), state.group);
    set_target_fresh(false);
    if (target) {
        target->EndRenderTarget();
        target->Release();
    }
    if (mayskip) {
        cache.buffer = buffer;
        cache.changeCount = buffer ? buffer->m_changeCount.load() : -1;
        cache.inputChangeSum = sum;
        cache.inputs.clear();
        for (const ro_render_plug* p : inputs)
            cache.inputs.push_back(p->buffer);
    }
}
