#include "roSceneList.h"

#include "soScene.h"
#include "zAutoCriticalWrite.h"
#include "zTime.h"

namespace {
constexpr long long kRecycleAgeMicros = 10'000'000;
}

roSceneList::roSceneList(int) : m_lock(new zCriticalRW) {}

roSceneList::~roSceneList() {
    for (entry& e : m_entries)
        delete e.scene;
    delete m_lock;
}

int roSceneList::GetFullScreenSceneID() {
    return 0;
}

int roSceneList::scene_list_couldnt_find_scene(int, soScene** out) {
    if (out) *out = nullptr;
    return -28;
}

soScene* roSceneList::scene_list_create_empty() {
    return nullptr;
}

long long roSceneList::scene_list_now() {
    return zTime::MicroNow();
}

roSceneList::entry* roSceneList::find(int id) {
    for (entry& e : m_entries)
        if (e.id == id) return &e;
    return nullptr;
}

roSceneList::entry& roSceneList::add_or_recycle(int id, soScene* scene) {
    m_additions.fetch_add(1, std::memory_order_acq_rel);
    if (static_cast<int>(m_entries.size()) >= m_recycleThreshold) {
        const long long now = scene_list_now();
        for (entry& e : m_entries) {
            if (e.useCount == 0 && now - e.lastUse > kRecycleAgeMicros) {
                if (e.scene != scene) delete e.scene;
                e = entry{id, scene, 0, 0};
                return e;
            }
        }
    }
    m_entries.push_back(entry{id, scene, 0, 0});
    return m_entries.back();
}

void roSceneList::AddScene(int id, soScene* scene) {
    zAutoCriticalWrite hold(m_lock);
    add_or_recycle(id, scene).lastUse = scene_list_now();
}

int roSceneList::BorrowScene(int id, soScene** out) {
    if (!out) return -22;
    *out = nullptr;
    zAutoCriticalWrite hold(m_lock);
    entry* e = find(id);
    if (!e) {
        soScene* loaded = nullptr;
        const int error = scene_list_couldnt_find_scene(id, &loaded);
        if (error != 0) {
            delete loaded;
            return error;
        }
        if (!loaded) return 0;
        // The loader may have added the scene itself.
        e = find(id);
        if (!e) e = &add_or_recycle(id, loaded);
    }
    ++e->useCount;
    e->lastUse = scene_list_now();
    *out = e->scene;
    return 0;
}

int roSceneList::ReturnScene(int id) {
    zAutoCriticalWrite hold(m_lock);
    entry* e = find(id);
    if (!e) return kErrNotListed;
    // More returns than loans must not pin the entry forever.
    if (e->useCount > 0) --e->useCount;
    return 0;
}

int roSceneList::GetAndOwnScene(int id, soScene** out) {
    if (!out) return -22;
    *out = nullptr;
    soScene* borrowed = nullptr;
    const int error = BorrowScene(id, &borrowed);
    if (error != 0) return error;
    if (!borrowed) return kErrNoScene;
    soScene* copy = CreateEmptyScene();
    if (copy) *copy = *borrowed;
    ReturnScene(id);
    if (!copy) return kErrNoScene;
    *out = copy;
    return 0;
}

soScene* roSceneList::CreateEmptyScene() {
    return scene_list_create_empty();
}

int roSceneList::GetSceneVectors(int sceneID, int objectID, so_vectors& out) {
    soScene* scene = nullptr;
    const int error = BorrowScene(sceneID, &scene);
    if (error != 0) return error;
    if (!scene) return kErrNoScene;
    int result = kErrNoObject;
    for (int i = 0; i < scene->ObjectCount(); ++i) {
        so_vectors vectors;
        so_object_data data;
        if (scene->ObjectVectors(i, 0.0f, false, vectors, &data, nullptr) != 0) break;
        if (data.id == objectID) {
            out = vectors;
            result = 0;
            break;
        }
    }
    ReturnScene(sceneID);
    return result;
}

int roSceneList::EntryCount() {
    zAutoCriticalWrite hold(m_lock);
    return static_cast<int>(m_entries.size());
}

int roSceneList::UseCount(int id) {
    zAutoCriticalWrite hold(m_lock);
    entry* e = find(id);
    return e ? e->useCount : -1;
}
