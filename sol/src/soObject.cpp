#include "soObject.h"

#include "soUtils.h"

#include <cstdint>
#include <cstring>

soObject::~soObject() = default;

void soObject::Draw(const so_drawing_state&) {}

void soObject::ReleaseDeviceDependentResources() {}

void soObject::RebuildTextureCoords(so_surface& s, float su, float sv, float w, float h, float left,
                                    float top, float right, float bottom, bool outset) {
    s.textureScaleU = su;
    s.textureScaleV = sv;
    s.outset = outset;
    s.cropLeft = left;
    s.cropTop = top;
    s.cropRight = right;
    s.cropBottom = bottom;
    soUtils::CreateUV(s, su, sv, w, h, left, top, right, bottom, outset);
}

void soObject::update_texture_coordinates(const so_drawing_state& state, so_surface& s, float w, float h,
                                          float cx, float cy, bool normalised, bool outset) {
    const bool flipped = h < 0.0f;
    const float su = normalised ? 1.0f : w;
    const float sv = normalised ? (flipped ? -1.0f : 1.0f) : h;
    const so_vectors& v = state.vectors;
    const float left = v.cropLeft * cx;
    const float right = v.cropRight * cx;
    const float top = (flipped ? v.cropBottom : v.cropTop) * cy;
    const float bottom = (flipped ? v.cropTop : v.cropBottom) * cy;
    if (s.textureCoords && s.outset == outset && s.textureScaleU == su && s.textureScaleV == sv &&
        s.cropLeft == left && s.cropTop == top && s.cropRight == right && s.cropBottom == bottom)
        return;
    RebuildTextureCoords(s, su, sv, w, h, left, top, right, bottom, outset);
}

void soObject::create_interleaved_surface(so_surface& s) {
    delete[] s.interleavedBlock;
    s.interleavedBlock = nullptr;
    s.interleaved = nullptr;
    if (s.vertexCount <= 0) return;
    const size_t bytes =
        static_cast<size_t>(s.vertexCount) * so_surface::kInterleavedFloats * sizeof(float) + 32;
    s.interleavedBlock = new char[bytes]();
    const auto base = reinterpret_cast<std::uintptr_t>(s.interleavedBlock);
    s.interleaved = reinterpret_cast<float*>((base + 31) & ~std::uintptr_t(31));
    for (int i = 0; i < s.vertexCount; ++i) {
        float* out = s.interleaved + i * so_surface::kInterleavedFloats;
        std::memcpy(out, s.vertices + i * 3, 3 * sizeof(float));
        if (s.normals && i < s.normalCount) std::memcpy(out + 3, s.normals + i * 3, 3 * sizeof(float));
        if (s.textureCoords && i < s.textureCoords->count)
            std::memcpy(out + 6, s.textureCoords->pairs + i * 2, 2 * sizeof(float));
    }
}

void soObject::free_surface(so_surface& s) {
    delete[] s.vertices;
    delete[] s.normals;
    if (s.textureCoords) delete[] s.textureCoords->pairs;
    delete s.textureCoords;
    delete[] s.interleavedBlock;
    s = so_surface{};
}

soDrawableObject::soDrawableObject(soObject* wrapped)
    : soObject(wrapped ? wrapped->Name().Str() : ""), m_wrapped(wrapped) {}

soDrawableObject::~soDrawableObject() {
    delete m_wrapped;
}

bool soDrawableObject::LoadObject(const char* path, int handedness) {
    return m_wrapped && m_wrapped->LoadObject(path, handedness);
}

int soDrawableObject::SurfaceCount() {
    return m_wrapped ? m_wrapped->SurfaceCount() : 0;
}

so_surface* soDrawableObject::SurfaceAt(int index) {
    return m_wrapped ? m_wrapped->SurfaceAt(index) : nullptr;
}

void soDrawableObject::RebuildTextureCoords(so_surface& s, float su, float sv, float w, float h, float left,
                                            float top, float right, float bottom, bool outset) {
    if (m_wrapped)
        m_wrapped->RebuildTextureCoords(s, su, sv, w, h, left, top, right, bottom, outset);
    else
        soObject::RebuildTextureCoords(s, su, sv, w, h, left, top, right, bottom, outset);
}

void soDrawableObject::GetBoundingBox(so_vector3& min, so_vector3& max) {
    if (m_wrapped) {
        m_wrapped->GetBoundingBox(min, max);
    } else {
        min = max = so_vector3{};
    }
}

soLWObject::soLWObject(const char* name, soTextureManager* textures) : soObject(name), m_textures(textures) {}

soLWObject::~soLWObject() {
    for (int i = 0; i < m_surfaceCount; ++i)
        free_surface(m_surfaces[i]);
    delete[] m_surfaces;
}

so_surface* soLWObject::SurfaceAt(int index) {
    return index >= 0 && index < m_surfaceCount ? &m_surfaces[index] : nullptr;
}

bool soLWObject::LoadObject(const char*, int handedness) {
    if (m_surfaceCount > 0) return true;
    static constexpr float kRight[6][2] = {{3.6f, 2.4f},  {-3.6f, 2.4f}, {-3.6f, -2.4f},
                                           {3.6f, -2.4f}, {3.6f, 2.4f},  {-3.6f, -2.4f}};
    static constexpr float kLeft[6][2] = {{-3.6f, -2.4f}, {-3.6f, 2.4f}, {3.6f, 2.4f},
                                          {-3.6f, -2.4f}, {3.6f, 2.4f},  {3.6f, -2.4f}};
    const auto& corners = handedness == 0x72687448 /* 'rhtH' */ ? kRight : kLeft;
    m_surfaces = new so_surface[1];
    m_surfaceCount = 1;
    so_surface& s = m_surfaces[0];
    s.vertexCount = s.normalCount = 6;
    s.vertices = new float[18];
    s.normals = new float[18];
    for (int i = 0; i < 6; ++i) {
        s.vertices[i * 3] = corners[i][0];
        s.vertices[i * 3 + 1] = corners[i][1];
        s.vertices[i * 3 + 2] = 0.0f;
        s.normals[i * 3] = 0.0f;
        s.normals[i * 3 + 1] = 0.0f;
        s.normals[i * 3 + 2] = -1.0f;
    }
    for (int c = 0; c < 3; ++c) {
        s.diffuse[c] = 0.78431374f;
        s.color2[c] = 0.26143792f;
        s.color3[c] = 0.78431374f;
    }
    s.value = 0.4f;
    std::strcpy(s.name, "One");
    soUtils::CreateUV(s, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    create_interleaved_surface(s);
    m_boxCached = false;
    return true;
}

void soLWObject::GetBoundingBox(so_vector3& min, so_vector3& max) {
    if (!m_boxCached) {
        m_min = {1000000.0f, 1000000.0f, 1000000.0f};
        m_max = {-100000.0f, -100000.0f, -100000.0f};
        for (int k = 0; k < m_surfaceCount; ++k) {
            const so_surface& s = m_surfaces[k];
            for (int i = 0; i < s.vertexCount; ++i) {
                const float* p = s.vertices + i * 3;
                if (p[0] < m_min.x) m_min.x = p[0];
                if (p[1] < m_min.y) m_min.y = p[1];
                if (p[2] < m_min.z) m_min.z = p[2];
                if (p[0] > m_max.x) m_max.x = p[0];
                if (p[1] > m_max.y) m_max.y = p[1];
                if (p[2] > m_max.z) m_max.z = p[2];
            }
        }
        m_boxCached = true;
    }
    min = m_min;
    max = m_max;
}
