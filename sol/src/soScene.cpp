#include "soScene.h"

#include <algorithm>

namespace {

// Where one object of a side stands at its position and what it shows.
struct placed {
    so_object_data data;
    so_vectors vectors;
    bool matched = false;
};

std::vector<placed> place_side(const soScene* scene, const so_screen_data* screens, int count,
                               float position) {
    std::vector<placed> out;
    if (!scene) return out;
    for (int i = 0; i < scene->ObjectCount(); ++i) {
        placed p;
        if (scene->ObjectVectors(i, position, &p.vectors, &p.data, nullptr) != 0) continue;
        if (p.data.sourceID == 0 && p.data.screen >= 0 && p.data.screen < count && screens) {
            p.data.sourceID = screens[p.data.screen].sourceID;
            p.data.side = screens[p.data.screen].side;
        }
        // Bound by source from here on: the slots of the two sides differ.
        p.data.screen = -1;
        out.push_back(p);
    }
    return out;
}

bool same_thing(const so_object_data& a, const so_object_data& b) {
    if (a.sourceID != 0 || b.sourceID != 0) return a.sourceID == b.sourceID;
    return a.objectID == b.objectID;
}

float lerp(float a, float b, float f) {
    return a + (b - a) * f;
}

} // namespace

soScene::soScene() = default;

soScene::soScene(const soScene& other) {
    *this = other;
}

soScene& soScene::operator=(const soScene& other) {
    if (this == &other) return *this;
    m_objects = other.m_objects;
    m_subScenes.clear();
    for (const sub_scene& s : other.m_subScenes) {
        sub_scene copy;
        copy.scene = std::make_unique<soScene>(*s.scene);
        copy.screens = s.screens;
        copy.position = s.position;
        m_subScenes.push_back(std::move(copy));
    }
    return *this;
}

soScene::~soScene() = default;

int soScene::AddNewObject(const so_object_data& data, const so_vectors& vectors) {
    m_objects.push_back(object{data, vectors, {}});
    return static_cast<int>(m_objects.size()) - 1;
}

void soScene::AddKey(int index, float time, const so_vectors& vectors) {
    if (index < 0 || index >= ObjectCount()) return;
    std::vector<key>& keys = m_objects[static_cast<size_t>(index)].keys;
    auto at =
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const key& k) { return t < k.time; });
    keys.insert(at, key{time, vectors});
}

so_vectors soScene::evaluate(const object& o, float time) {
    if (o.keys.empty()) return o.rest;
    if (time <= o.keys.front().time) return o.keys.front().vectors;
    if (time >= o.keys.back().time) return o.keys.back().vectors;
    size_t i = 1;
    while (o.keys[i].time < time)
        ++i;
    const key& a = o.keys[i - 1];
    const key& b = o.keys[i];
    const float f = (time - a.time) / (b.time - a.time);
    so_vectors v;
    v.tx = lerp(a.vectors.tx, b.vectors.tx, f);
    v.ty = lerp(a.vectors.ty, b.vectors.ty, f);
    v.sx = lerp(a.vectors.sx, b.vectors.sx, f);
    v.sy = lerp(a.vectors.sy, b.vectors.sy, f);
    v.alpha = lerp(a.vectors.alpha, b.vectors.alpha, f);
    return v;
}

int soScene::ObjectVectors(int index, float time, so_vectors* vectors, so_object_data* data, zRecord*) const {
    if (index < 0 || index >= ObjectCount()) return -22;
    const object& o = m_objects[static_cast<size_t>(index)];
    if (vectors) *vectors = evaluate(o, time);
    if (data) *data = o.data;
    return 0;
}

void soScene::Interpolate(const soScene* from, const so_screen_data* fromScreens, int fromCount,
                          float fromPosition, const soScene* to, const so_screen_data* toScreens, int toCount,
                          float toPosition, bool dissolve) {
    std::vector<placed> a = place_side(from, fromScreens, fromCount, fromPosition);
    std::vector<placed> b = place_side(to, toScreens, toCount, toPosition);
    m_objects.clear();
    m_subScenes.clear();
    auto add = [this](const so_object_data& data, const so_vectors& start, const so_vectors& end) {
        const int index = AddNewObject(data, start);
        AddKey(index, 0.0f, start);
        AddKey(index, 2.0f, end);
    };
    for (placed& p : a) {
        placed* partner = nullptr;
        if (!dissolve) {
            for (placed& q : b) {
                if (!q.matched && same_thing(p.data, q.data)) {
                    partner = &q;
                    break;
                }
            }
        }
        if (partner) {
            partner->matched = true;
            add(partner->data, p.vectors, partner->vectors);
        } else {
            so_vectors gone = p.vectors;
            gone.alpha = 0.0f;
            add(p.data, p.vectors, gone);
        }
    }
    for (placed& q : b) {
        if (q.matched) continue;
        so_vectors hidden = q.vectors;
        hidden.alpha = 0.0f;
        add(q.data, hidden, q.vectors);
    }
}

void soScene::AddSubScene(const soScene* from, const so_screen_data* fromScreens, int fromCount,
                          float fromPosition, const soScene* to, const so_screen_data* toScreens, int toCount,
                          float toPosition) {
    auto add = [this](const soScene* scene, const so_screen_data* screens, int count, float position) {
        sub_scene s;
        s.scene = scene ? std::make_unique<soScene>(*scene) : std::make_unique<soScene>();
        if (screens && count > 0) s.screens.assign(screens, screens + count);
        s.position = position;
        m_subScenes.push_back(std::move(s));
    };
    add(from, fromScreens, fromCount, fromPosition);
    add(to, toScreens, toCount, toPosition);
}

int soScene::ScreenFor(const so_object_data& data, const so_screen_data* screens, int count) {
    if (!screens) return -1;
    if (data.sourceID != 0) {
        int any = -1;
        for (int i = 0; i < count; ++i) {
            if (screens[i].sourceID != data.sourceID) continue;
            if (screens[i].side == data.side) return i;
            if (any < 0) any = i;
        }
        return any;
    }
    return data.screen >= 0 && data.screen < count ? data.screen : -1;
}
