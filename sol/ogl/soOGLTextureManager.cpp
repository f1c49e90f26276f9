#include "soOGLTextureManager.h"

#include "soObject.h"
#include "zIDGenerator.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace {

constexpr float kScreenOrder[6][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 1}};

void write_pairs(float* coords, int stride, float w, float h) {
    if (!coords) return;
    const int step = stride < 8 ? 2 : (stride & ~3) / 4;
    for (int i = 0; i < 6; ++i) {
        coords[i * step] = kScreenOrder[i][0] * w;
        coords[i * step + 1] = kScreenOrder[i][1] * h;
    }
}

} // namespace

soOGLTextureManager::soOGLTextureManager(bool premultiplied)
    : m_premultiplied(premultiplied), m_id(zIDGenerator::Generate('t')) {}

soOGLTextureManager::~soOGLTextureManager() {
    for (_opengl_texture* e : m_entries) {
        if (e->owned && e->name) glDeleteTextures(1, &e->name);
        delete e;
    }
}

void soOGLTextureManager::SetTexture(int id, int screenIndex, unsigned name, so_alpha_type alpha, int width,
                                     float cropScaleX, float cropScaleY, int height, unsigned target,
                                     const int* content, bool opaqueTexels) {
    _opengl_texture* entry = nullptr;
    for (_opengl_texture* e : m_entries)
        if (!e->owned && e->id == id) {
            entry = e;
            break;
        }
    if (!entry)
        for (_opengl_texture* e : m_entries)
            if (!e->owned && e->name == 0) {
                entry = e;
                break;
            }
    if (!entry) {
        entry = new _opengl_texture;
        m_entries.push_back(entry);
    }
    entry->id = id;
    entry->screenIndex = screenIndex;
    entry->name = name;
    entry->alpha = alpha;
    entry->width = width;
    entry->height = height;
    entry->cropScaleX = cropScaleX;
    entry->cropScaleY = cropScaleY;
    entry->hasContent = content != nullptr;
    for (int i = 0; i < 4; ++i)
        entry->content[i] = content != nullptr ? content[i] : 0;
    entry->target = target;
    entry->opaqueTexels = opaqueTexels;
    // Screens beyond the slots are found by layer id only.
    if (screenIndex >= 0 && screenIndex < kScreenSlots) m_slots[screenIndex] = entry;
}

const soOGLTextureManager::_opengl_texture*
soOGLTextureManager::find_texture(const so_object_data& data) const {
    const _opengl_texture* found = nullptr;
    for (const _opengl_texture* e : m_entries)
        if (!e->owned && e->id == data.id) {
            found = e;
            break;
        }
    if (!found && data.screen >= 0 && data.screen < kScreenSlots) found = m_slots[data.screen];
    return found && found->name != 0 ? found : nullptr;
}

bool soOGLTextureManager::HasTexture(const so_surface&, const so_object_data& data) {
    return find_texture(data) != nullptr;
}

bool soOGLTextureManager::BindTexture(const so_surface&, const so_object_data& data, so_alpha_type* alpha,
                                      int* width, int* height, float* cropScaleX, float* cropScaleY) {
    const _opengl_texture* e = find_texture(data);
    if (!e) return false;
    glEnable(e->target);
    glBindTexture(e->target, e->name);
    if (alpha) *alpha = e->alpha;
    if (width) *width = e->width;
    if (height) *height = e->height;
    if (cropScaleX) *cropScaleX = e->cropScaleX;
    if (cropScaleY) *cropScaleY = e->cropScaleY;
    return true;
}

bool soOGLTextureManager::ContentOf(const so_object_data& data, int rect[4]) const {
    const _opengl_texture* e = find_texture(data);
    if (!e || !e->hasContent || e->alpha != so_alpha_premultiplied) return false;
    for (int i = 0; i < 4; ++i)
        rect[i] = e->content[i];
    return true;
}

bool soOGLTextureManager::OpaqueTexels(const so_object_data& data) const {
    const _opengl_texture* e = find_texture(data);
    return e != nullptr && e->opaqueTexels;
}

int soOGLTextureManager::UnbindAll() {
    for (_opengl_texture* e : m_entries)
        if (!e->owned) e->name = 0;
    for (auto& slot : m_slots)
        slot = nullptr;
    return static_cast<int>(m_entries.size());
}

void soOGLTextureManager::GenerateTextureCoords(float* coords, int stride, float width, float height) {
    write_pairs(coords, stride, width, height);
}

soOGLTextureManager::_opengl_texture* soOGLTextureManager::create_default_border(int width, int height) {
    auto* e = new _opengl_texture;
    e->id = static_cast<int>(m_id);
    e->owned = true;
    e->width = width;
    e->height = height;
    e->target = GL_TEXTURE_RECTANGLE;
    const int bytes = m_premultiplied ? 4 : 1;
    e->pixels.assign(static_cast<size_t>(width) * height * bytes, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (y == 0 || y == height - 1 || x == 0 || x == width - 1)
                std::memset(&e->pixels[(static_cast<size_t>(y) * width + x) * bytes], 0, bytes);
    // Made while an object draws: the picture bound for it must stay bound.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    glGenTextures(1, &e->name);
    glBindTexture(GL_TEXTURE_RECTANGLE, e->name);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (m_premultiplied)
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     e->pixels.data());
    else
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     e->pixels.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(bound));
    if (glGetError() != GL_NO_ERROR || e->name == 0) {
        if (e->name) glDeleteTextures(1, &e->name);
        delete e;
        return nullptr;
    }
    write_pairs(e->maskCoords, 8, static_cast<float>(width), static_cast<float>(height));
    m_entries.push_back(e);
    return e;
}

int soOGLTextureManager::GetMaskTexture(float* coords, int stride, int* name) {
    if (!m_mask && !m_maskFailed) {
        m_mask = create_default_border(kMaskWidth, kMaskHeight);
        m_maskFailed = !m_mask;
    }
    if (!m_mask) return -1;
    write_pairs(coords, stride, static_cast<float>(m_mask->width), static_cast<float>(m_mask->height));
    if (name) *name = static_cast<int>(m_mask->name);
    return 0;
}

int soOGLRenderTarget::Create(void*, int width, int height) {
    GLint saved = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
    glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 nullptr);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, m_texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
    m_width = width;
    m_height = height;
    return status == GL_FRAMEBUFFER_COMPLETE ? 0 : -1;
}

int soOGLRenderTarget::Resize(void* context, int width, int height) {
    if (width == m_width && height == m_height && m_fbo) return 0;
    FreeResources(context);
    return Create(context, width, height);
}

void soOGLRenderTarget::FreeResources(void*) {
    if (m_texture) glDeleteTextures(1, &m_texture);
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
    m_texture = m_fbo = 0;
}
