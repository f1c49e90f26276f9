#include "soOGLTargetPool.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

soOGLTargetPool::~soOGLTargetPool() {
    for (target* t : m_targets)
        delete t;
}

soOGLTargetPool::target* soOGLTargetPool::make(int width, int height, unsigned format) {
    GLint texture = 0, framebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &texture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    ++m_made;
    auto* t = new target;
    t->width = width;
    t->height = height;
    t->format = format;
    glGenTextures(1, &t->texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, t->texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, static_cast<GLint>(format), width, height, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(texture));
    glGenFramebuffers(1, &t->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, t->texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    if (!complete) {
        destroy(t);
        return nullptr;
    }
    return t;
}

void soOGLTargetPool::destroy(target* t) {
    glDeleteFramebuffers(1, &t->framebuffer);
    glDeleteTextures(1, &t->texture);
    delete t;
}

const soOGLTargetPool::target* soOGLTargetPool::Take(void* context, int width, int height, unsigned format) {
    if (width <= 0 || height <= 0) return nullptr;
    if (m_targets.empty()) m_context = context;
    if (context != m_context) {
        // Another context's drawing: a target of its own, for this drawing alone.
        target* t = make(width, height, format);
        if (t) t->taken = true;
        return t;
    }
    m_width = width;
    m_height = height;
    m_format = format;
    // The idle ones of another size or storage go before a new picture is made.
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        target* t = *it;
        if (!t->taken && t->width == width && t->height == height && t->format == format) {
            t->taken = true;
            return t;
        }
        if (!t->taken) {
            destroy(t);
            it = m_targets.erase(it);
        } else {
            ++it;
        }
    }
    target* t = make(width, height, format);
    if (!t) return nullptr;
    t->taken = true;
    m_targets.push_back(t);
    return t;
}

void soOGLTargetPool::Give(void* context, const target* taken) {
    if (!taken) return;
    const auto it = std::find(m_targets.begin(), m_targets.end(), taken);
    if (it == m_targets.end()) {
        // Made for one drawing in another context, current as it is given back.
        destroy(const_cast<target*>(taken));
        return;
    }
    target* t = *it;
    t->taken = false;
    if (t->width != m_width || t->height != m_height || t->format != m_format) {
        if (context == m_context)
            destroy(t);
        else
            delete t;
        m_targets.erase(it);
    }
}

void soOGLTargetPool::Free(void* context) {
    for (target* t : m_targets) {
        if (context == m_context)
            destroy(t);
        else
            delete t;
    }
    m_targets.clear();
    m_context = nullptr;
}

long long soOGLTargetPool::BytesHeld() const {
    // Four bytes a texel: the storages asked for are of 8-bit colours and alpha.
    long long bytes = 0;
    for (const target* t : m_targets)
        bytes += 4LL * t->width * t->height;
    return bytes;
}
