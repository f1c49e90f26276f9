#include "soTextureManager.h"

#include "soUtils.h"
#include "zCritical.h"

soTextureManager::soTextureManager() : m_lock(zCritical::Factory(1)) {}

soTextureManager::~soTextureManager() {
    for (const decor& d : m_decor)
        delete_texture(d.id);
    delete m_lock;
}

bool soTextureManager::BindTexture(const so_surface&, const so_object_data&, so_alpha_type*, int*, int*,
                                   float*, float*) {
    return false;
}

int soTextureManager::UnbindAll() {
    return 0;
}

bool soTextureManager::UsingPremultipledAlpha() {
    return false;
}

bool soTextureManager::HasTexture(const so_surface&, const so_object_data&) {
    return false;
}

int soTextureManager::AddDecorTexture(const char* name, int id) {
    m_lock->Begin();
    m_hasDecor = true;
    bool listed = false;
    for (const decor& d : m_decor)
        listed = listed || d.id == id;
    if (!listed) m_decor.push_back({zString(name ? name : ""), id});
    m_lock->End();
    return 0;
}

int soTextureManager::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int soTextureManager::AddRef() {
    return Concrete_AddRef();
}

int soTextureManager::Release() {
    return Concrete_Release();
}

int soTextureManager::create_new_texture() {
    return 0;
}

int soTextureManager::lock_bits_for() {
    return 0;
}

int soTextureManager::unlock_bits_for() {
    return 0;
}

void soTextureManager::delete_texture(int) {}

int soTextureManager::TextureCount() {
    m_lock->Begin();
    const int n = static_cast<int>(m_decor.size());
    m_lock->End();
    return n;
}

int soTextureManager::TextureIDAt(unsigned index) {
    m_lock->Begin();
    const int id = index < m_decor.size() ? m_decor[index].id : 0;
    m_lock->End();
    return id;
}

int soTextureManager::OpenAndUploadTexture(int id, const char* scenePath) {
    zString native, beside;
    m_lock->Begin();
    for (const decor& d : m_decor) {
        if (d.id != id) continue;
        soUtils::RebuildLWPath(native, d.name);
        if (scenePath) soUtils::MakeAlternateLWPath(beside, scenePath, d.name);
        break;
    }
    m_lock->End();
    return -1;
}
