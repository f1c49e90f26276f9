#include "SourceSDKOGLVideoBuffer.h"

#include "HVPSourceSDKBuffers.h"
#include "gl/oglContext.h"
#include "moMediaIDs.h"
#include "roBuffer.h"
#include "roXIOGLTexture.h"
#include "zAutoCritical.h"
#include "zCritical.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

SourceSDKGPUSourceHelper* SourceSDKGPUSourceHelper::Factory() {
    return new SourceSDKGPUSourceHelper_Mac;
}

// ---- the helper

SourceSDKGPUSourceHelper_Mac::~SourceSDKGPUSourceHelper_Mac() {
    pxSurfaceRelease(m_surface);
    if (m_working) m_working->Release();
}

int SourceSDKGPUSourceHelper_Mac::Initialize(const HVP_VideoBuffer& frame) {
    if (m_working) m_working->Release();
    m_working = new SourceSDKOGLVideoBuffer(frame.width, frame.height);
    return 0;
}

int SourceSDKGPUSourceHelper_Mac::GetWorkingBuffer(roBuffer2** out) {
    if (!out || !m_working) return -1;
    m_working->AddRef();
    *out = m_working;
    return 0;
}

int SourceSDKGPUSourceHelper_Mac::UpdateWorkingBufferFromSource(const HVP_VideoBuffer& frame) {
    if (!frame.data) return -1;
    uint32_t id = 0;
    std::memcpy(&id, frame.data, sizeof id);
    pxSurfaceRef surface = pxSurfaceLookup(id);
    if (!surface) return -1;
    pxSurfaceRelease(m_surface);
    m_surface = surface;
    if (m_working) m_working->updateSurface(surface);
    return 0;
}

// ---- the working buffer

SourceSDKOGLVideoBuffer::SourceSDKOGLVideoBuffer(int width, int height) : m_lock(zCritical::Factory(1)) {
    SetInt32(kMoType, static_cast<int>(kMoVideo));
    SetInt32(kMoWidth, width);
    SetInt32(kMoHeight, height);
    SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
}

SourceSDKOGLVideoBuffer::~SourceSDKOGLVideoBuffer() {
    oglContext* own = nullptr;
    {
        zAutoCritical hold(m_lock);
        if (!m_disposed) {
            give_up_surface();
            own = m_context;
            m_context = nullptr;
            m_disposed = true;
        }
    }
    // Contexts are taken only outside m_lock (see CopySurfaceToTexture).
    if (own) {
        {
            oglCurrentScope current(own);
            if (current.ok()) {
                glDeleteFramebuffers(1, &m_framebuffer);
                glDeleteTextures(1, &m_sourceTexture);
                glDeleteTextures(1, &m_renderTexture);
            }
        }
        oglContext::Destroy(own);
    }
    delete m_lock;
}

int SourceSDKOGLVideoBuffer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIOGLSharedVideoBuffer"))
        return GetInterface(static_cast<roXIOGLSharedVideoBuffer*>(this), out);
    return roBuffer2::Concrete_QueryInterface(name, out);
}

void SourceSDKOGLVideoBuffer::give_up_surface() {
    if (!m_surface) return;
    pxSurfaceUnlock(m_surface, pxLockReadOnly, nullptr);
    pxSurfaceDecrementUseCount(m_surface);
    pxSurfaceRelease(m_surface);
    m_surface = nullptr;
    m_uploadedSurface = nullptr;
}

void SourceSDKOGLVideoBuffer::updateSurface(pxSurfaceRef surface) {
    if (!surface) return;
    pxSurfaceIncrementUseCount(surface);
    pxSurfaceRetain(surface);
    zAutoCritical hold(m_lock);
    if (m_disposed || surface == m_surface) {
        // Nothing to hold it for, or held already: the new counts go back.
        pxSurfaceDecrementUseCount(surface);
        pxSurfaceRelease(surface);
        return;
    }
    give_up_surface();
    m_surface = surface;
    pxSurfaceLock(m_surface, pxLockReadOnly, nullptr);
}

pxSurfaceRef SourceSDKOGLVideoBuffer::Surface() {
    zAutoCritical hold(m_lock);
    return m_surface;
}

int SourceSDKOGLVideoBuffer::CopySurfaceToTexture(roBuffer& destination, oglContext* context) {
    if (!context) return -1;
    // The device calls with its own context current, and making another current gives that one
    // up for a while: contexts are taken before m_lock and given back after it is left, never
    // while it is held.
    oglContext* own = nullptr;
    {
        zAutoCritical hold(m_lock);
        if (m_disposed || !m_surface) return -1;
        if (!m_context) {
            oglPixelFormat* format = oglPixelFormat::Choose(context->Format());
            m_context = format ? oglContext::Create(format, context) : nullptr;
            if (format) oglPixelFormat::Destroy(format);
            if (!m_context) return -1;
        }
        own = m_context;
    }

    // The destination's texture, read in its own context.
    unsigned destinationTexture = 0;
    roXIOGLTexture* texture = nullptr;
    if (destination.QueryInterface("roXIOGLTextureExtensions", reinterpret_cast<void**>(&texture)) == 0 &&
        texture) {
        {
            oglCurrentScope current(context);
            destinationTexture = texture->GetTextureID();
        }
        texture->SetGPUBuffer(true);
        texture->Release();
    }

    oglCurrentScope current(own);
    if (!current.ok()) return -1;
    zAutoCritical hold(m_lock);
    if (m_disposed || !m_surface) return -1;
    const int w = pxSurfaceGetWidth(m_surface), h = pxSurfaceGetHeight(m_surface);
    if (w <= 0 || h <= 0) return -1;
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    if (!m_framebuffer || m_renderWidth != w || m_renderHeight != h) {
        // Made once; again only should the surface's size change under the same buffer.
        if (!m_framebuffer) {
            glGenFramebuffers(1, &m_framebuffer);
            glGenTextures(1, &m_sourceTexture);
            glGenTextures(1, &m_renderTexture);
        }
        glEnable(GL_TEXTURE_RECTANGLE);
        glBindTexture(GL_TEXTURE_RECTANGLE, m_renderTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     nullptr);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, m_renderTexture,
                               0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (!complete) return -1;
        m_renderWidth = w;
        m_renderHeight = h;
        m_uploadedSurface = nullptr;
    }

    // The surface as the source texture: its pixels go up again only when they changed.
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, m_sourceTexture);
    const uint32_t seed = pxSurfaceGetSeed(m_surface);
    if (m_uploadedSurface != m_surface || m_uploadedSeed != seed) {
        const void* pixels = pxSurfaceGetBaseAddress(m_surface);
        const int rowBytes = pxSurfaceGetBytesPerRow(m_surface);
        if (!pixels || rowBytes < w * 4 || rowBytes % 4 != 0) return -1;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes / 4);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (glGetError() != GL_NO_ERROR) return -1;
        m_uploadedSurface = m_surface;
        m_uploadedSeed = seed;
    }
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // One quad, flipped so that the surface's first row lands in the framebuffer's first row.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, 1, -1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glTexCoord2f(0, static_cast<float>(h));
    glVertex2f(-1, -1);
    glTexCoord2f(static_cast<float>(w), static_cast<float>(h));
    glVertex2f(1, -1);
    glTexCoord2f(static_cast<float>(w), 0);
    glVertex2f(1, 1);
    glEnd();

    glBindTexture(GL_TEXTURE_RECTANGLE, destinationTexture);
    glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, 0, w, h);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    own->FlushDrawable();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    return 0;
}
