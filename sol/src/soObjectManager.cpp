#include "soObjectManager.h"

#include "soObject.h"

soObjectManager::soObjectManager(soTextureManager* textures) : m_textures(textures) {}

soObjectManager::~soObjectManager() {
    for (entry& e : m_entries)
        delete e.object;
}

unsigned soObjectManager::ObjectHandedness() {
    return 0x72687448; // 'rhtH'
}

soTextureManager* soObjectManager::TextureManager() {
    return m_textures;
}

soObject* soObjectManager::create_drawable_object(soObject* object) {
    return object ? new soDrawableObject(object) : nullptr;
}

int soObjectManager::FindObject(const char* name, soObject** out) {
    if (out) *out = nullptr;
    if (!name) return -1;
    for (entry& e : m_entries) {
        if (e.object->Name() == zString(name)) {
            ++e.count;
            if (out) *out = e.object;
            return 0;
        }
    }
    return CreateDrawable(new soLWObject(name, TextureManager()), out);
}

int soObjectManager::CreateDrawable(soObject* object, soObject** out) {
    if (out) *out = nullptr;
    soObject* drawable = create_drawable_object(object);
    if (!drawable) {
        delete object;
        return -1;
    }
    m_entries.push_back({1, drawable});
    if (out) *out = drawable;
    return 0;
}

int soObjectManager::ReferenceObject(soObject* object) {
    if (!object) return 0;
    for (entry& e : m_entries)
        if (e.object == object) return e.count++;
    return -1;
}

int soObjectManager::ReleaseObject(soObject* object) {
    if (!object) return 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        entry& e = m_entries[i];
        if (e.object != object) continue;
        if (e.count <= 1) {
            delete e.object;
            m_entries.erase(m_entries.begin() + static_cast<long>(i));
            return 0;
        }
        return --e.count;
    }
    return -1;
}

int soObjectManager::UseCount(const soObject* object) const {
    for (const entry& e : m_entries)
        if (e.object == object) return e.count;
    return 0;
}
