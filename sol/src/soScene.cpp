#include "soScene.h"

#include "soLWScene.h"
#include "soObject.h"
#include "soObjectManager.h"
#include "soObjectSettings.h"

#include <algorithm>

namespace {

constexpr float kTransitionEnd = 2.0f;

// The channels (position, scale, rotation) that eased builds remap.
constexpr int kEasedChannels[] = {1, 0, 2, 6, 7, 8, 3, 4, 5};

} // namespace

float build_in_accel(const soLWSceneObj& item, so_base_evaluator base, int channel, float time, float def) {
    const float r = 1.0f - time / 2.0f;
    return base(item, channel, 2.0f * (1.0f - r * r * r), def);
}

float build_out_accel(const soLWSceneObj& item, so_base_evaluator base, int channel, float time, float def) {
    const float r = time / 2.0f;
    return base(item, channel, 2.0f * r * r * r, def);
}

soScene::soScene(soTextureManager& textures, soObjectManager& objects)
    : m_textures(textures), m_objects(objects) {}

soScene::~soScene() = default;

soScene* soScene::Factory(soTextureManager& textures, soObjectManager& objects) {
    return new soLWScene(textures, objects);
}

int soScene::TileObject(const so_object_data&, so_vectors&) {
    return -1;
}

void soScene::GetDefaultCameraVectors(so_vectors& v) const {
    v = so_vectors{};
    v.z = -10.0f;
}

int soScene::FindObject(const char* name, soObject** out) {
    return m_objects.FindObject(name, out);
}

int soScene::ReferenceObject(soObject* object) {
    return m_objects.ReferenceObject(object);
}

int soScene::ReleaseObject(soObject* object) {
    return m_objects.ReleaseObject(object);
}

void soScene::copy_base(const soScene& other) {
    m_interpolationCount = other.m_interpolationCount;
    m_subScenes = other.m_subScenes;
}

const so_screen_data* soScene::ScreenFor(const so_object_data& data, const so_screen_data* screens,
                                         int count) {
    if (!screens) return nullptr;
    for (int i = 0; i < count; ++i)
        if (screens[i].screen == data.screen && screens[i].id == data.id) return &screens[i];
    for (int i = 0; i < count; ++i)
        if (screens[i].screen == data.screen) return &screens[i];
    return nullptr;
}

int soScene::Interpolate(soScene* from, const so_screen_data* fromScreens, int fromCount, float fromTime,
                         soScene* to, const so_screen_data* toScreens, int toCount, float toTime,
                         bool noMatching) {
    ++m_interpolationCount;

    // Camera and ambient light; a missing side stands where a new scene would.
    so_vectors camA, camB;
    GetDefaultCameraVectors(camA);
    camB = camA;
    if (from) from->CameraVectors(fromTime, false, camA);
    if (to) to->CameraVectors(toTime, false, camB);
    CameraVectors(0.0f, true, camA);
    CameraVectors(kTransitionEnd, true, camB);
    float intensityA = 0.25f, intensityB = 0.25f;
    so_vector3 colourA{1.0f, 1.0f, 1.0f}, colourB = colourA;
    if (from) from->AmbientLight(fromTime, false, intensityA, colourA);
    if (to) to->AmbientLight(toTime, false, intensityB, colourB);
    AmbientLight(0.0f, true, intensityA, colourA);
    AmbientLight(kTransitionEnd, true, intensityB, colourB);

    // Lights pair by index.
    for (int j = 0; from && to; ++j) {
        so_vectors va, vb;
        so_light_data la, lb;
        if (from->LightVectors(j, fromTime, false, va, la) != 0 ||
            to->LightVectors(j, toTime, false, vb, lb) != 0)
            break;
        const int made = add_new_light();
        LightVectors(made, 0.0f, true, va, la);
        LightVectors(made, kTransitionEnd, true, vb, lb);
    }

    const int fromObjects = from ? from->ObjectCount() : 0;
    const int toObjects = to ? to->ObjectCount() : 0;
    std::vector<bool> fromMatched(static_cast<size_t>(fromObjects), false);
    std::vector<bool> toMatched(static_cast<size_t>(toObjects), false);

    if (!noMatching && from && to) {
        for (int i = 0; i < fromObjects; ++i) {
            so_vectors vi;
            so_object_data di;
            if (from->ObjectVectors(i, fromTime, false, vi, &di, nullptr) != 0) break;
            const so_screen_data* p = ScreenFor(di, fromScreens, fromCount);
            if (!p) continue;
            const int wanted = di.id != 0 ? di.id : p->id;
            for (int k = 0; k < toObjects; ++k) {
                if (toMatched[k]) continue;
                so_vectors vk;
                so_object_data dk;
                if (to->ObjectVectors(k, toTime, false, vk, &dk, nullptr) != 0) break;
                const so_screen_data* q = ScreenFor(dk, toScreens, toCount);
                if (!q || q->id != wanted) continue;
                const int made = add_new_object(to->ObjectAt(static_cast<unsigned>(k)));
                from->ObjectVectors(i, fromTime, false, vi, nullptr, p->record);
                to->ObjectVectors(k, toTime, false, vk, nullptr, q->record);
                so_object_data d = dk;
                d.screen = q->screen;
                d.id = q->id;
                ObjectVectors(made, 0.0f, true, vi, &d, nullptr);
                ObjectVectors(made, kTransitionEnd, true, vk, nullptr, nullptr);
                fromMatched[i] = toMatched[k] = true;
                break;
            }
        }
    }

    for (int i = 0; i < fromObjects; ++i) {
        if (fromMatched[i]) continue;
        so_vectors v;
        so_object_data d;
        if (from->ObjectVectors(i, fromTime, false, v, &d, nullptr) != 0) break;
        const so_screen_data* p = ScreenFor(d, fromScreens, fromCount);
        if (!p) continue;
        const int made = add_new_object(from->ObjectAt(static_cast<unsigned>(i)));
        from->ObjectVectors(i, fromTime, false, v, nullptr, p->record);
        d.screen = p->screen;
        if (d.id == 0) d.id = p->id;
        build_action(false, v, made, p->record, &d);
    }
    for (int k = 0; k < toObjects; ++k) {
        if (toMatched[k]) continue;
        so_vectors v;
        so_object_data d;
        if (to->ObjectVectors(k, toTime, false, v, &d, nullptr) != 0) break;
        const so_screen_data* q = ScreenFor(d, toScreens, toCount);
        if (!q) continue;
        const int made = add_new_object(to->ObjectAt(static_cast<unsigned>(k)));
        to->ObjectVectors(k, toTime, false, v, nullptr, q->record);
        d.screen = q->screen;
        d.id = q->id;
        build_action(true, v, made, q->record, &d);
    }
    return 0;
}

void soScene::build_action(bool in, so_vectors& v, int index, const zRecord* record, so_object_data* data) {
    float w = 0.0f, h = 0.0f;
    if (soObject* object = ObjectAt(static_cast<unsigned>(index))) {
        so_vector3 lo, hi;
        object->GetBoundingBox(lo, hi);
        w = hi.x - lo.x;
        h = hi.y - lo.y;
    }
    const so_vectors saved = v;
    const zRect build = record ? record->AsRect(kSoBuildInOut, zRect(340, 340, 2, 2)) : zRect(340, 340, 2, 2);
    const int position = in ? build.left : build.top;
    const int options = in ? build.right : build.bottom;

    if (options & 0x8) {
        v.scaleX *= 2.0f;
        v.scaleY *= 2.0f;
    }
    if (options & 0x4) v.bank = (position & 0x10) ? -15.0f : 15.0f;
    if (options & 0x2) v.opacity = 0.0f;
    if ((position & 0x50) != 0x50) {
        if (position & 0x10) v.x = v.x - 2.0f * MaxOrthoX() - w / 2.0f;
        if (position & 0x40) v.x = v.x + 2.0f * MaxOrthoX() + w / 2.0f;
    }
    if ((position & 0x104) != 0x104) {
        if (position & 0x100) v.y = v.y + 2.0f * MaxOrthoY() + h / 2.0f;
        if (position & 0x4) v.y = v.y - 2.0f * MaxOrthoY() - h / 2.0f;
    }
    for (int channel : kEasedChannels)
        SetObjectVectorEvaluator(index, (options & 0x10) ? (in ? build_in_accel : build_out_accel) : nullptr,
                                 channel);

    so_vectors first = in ? v : saved;
    so_vectors last = in ? saved : v;
    ObjectVectors(index, 0.0f, true, first, data, nullptr);
    ObjectVectors(index, kTransitionEnd, true, last, nullptr, nullptr);
}

void soScene::AddSubScene(soScene* a, const so_screen_data* aScreens, int aCount, float aTime, soScene* b,
                          const so_screen_data* bScreens, int bCount, float bTime) {
    so_sub_scene sub;
    sub.a = a;
    sub.b = b;
    sub.timeA = aTime;
    sub.timeB = bTime;
    sub.countA = std::clamp(aCount, 0, so_sub_scene::kMaxScreens);
    sub.countB = std::clamp(bCount, 0, so_sub_scene::kMaxScreens);
    if (aScreens) std::copy(aScreens, aScreens + sub.countA, sub.screensA);
    if (bScreens) std::copy(bScreens, bScreens + sub.countB, sub.screensB);
    if (a) map_subscene_screens(a, sub.screensA, sub.countA, aTime);
    if (b) map_subscene_screens(b, sub.screensB, sub.countB, bTime);
    m_subScenes.push_back(sub);
}

void soScene::map_subscene_screens(soScene* scene, const so_screen_data* screens, int count, float time) {
    for (int i = 0;; ++i) {
        so_vectors v;
        so_object_data d;
        if (scene->ObjectVectors(i, time, false, v, &d, nullptr) != 0) break;
        const int k = d.screen;
        if (k < 0 || k >= count) continue;
        const int layer = screens[k].screen;
        d.screen = layer;
        d.id = screens[k].id;
        const zRecord* record = nullptr;
        for (int j = 0; j < count && !record; ++j)
            if (screens[j].screen == layer && screens[j].id == 0) record = screens[j].record;
        if (!record)
            for (int j = 0; j < count; ++j)
                if (screens[j].screen == layer) {
                    record = screens[j].record;
                    break;
                }
        so_vectors still = v;
        scene->ObjectVectors(i, 0.0f, true, still, &d, record);
        still = v;
        scene->ObjectVectors(i, kTransitionEnd, true, still, nullptr, record);
    }
}

int soScene::SubSceneInfo(unsigned index, soScene** a, soScene** b, float* aTime, float* bTime) const {
    if (index >= m_subScenes.size()) return -1;
    const so_sub_scene& s = m_subScenes[index];
    if (a) *a = s.a;
    if (b) *b = s.b;
    if (aTime) *aTime = s.timeA;
    if (bTime) *bTime = s.timeB;
    return 0;
}

const soScene::so_sub_scene* soScene::SubSceneAt(unsigned index) const {
    return index < m_subScenes.size() ? &m_subScenes[index] : nullptr;
}
