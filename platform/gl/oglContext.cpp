#include "gl/oglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <mutex>
#include <string>

struct oglContext::Impl {
    EGLContext egl = EGL_NO_CONTEXT;
    std::recursive_mutex lock;
};

namespace {

thread_local oglContext* t_current = nullptr;

// Storage generations: a framebuffer made over one pbuffer's storage is never
// taken for another's that happens to reuse the texture name.
std::atomic<unsigned> g_storageGeneration{0};

} // namespace

// The display and the hidden root context every other context shares with.
struct oglLayer {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext root = EGL_NO_CONTEXT;
    std::mutex rootLock;
    std::string extensions;

    static oglLayer& Get() {
        static oglLayer layer;
        return layer;
    }

    oglLayer() {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) return;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            display = EGL_NO_DISPLAY;
            return;
        }
        root = make(EGL_NO_CONTEXT);
        if (root == EGL_NO_CONTEXT) return;
        // The extension string, read once in the root context.
        std::lock_guard<std::mutex> hold(rootLock);
        EGLContext before = eglGetCurrentContext();
        EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, root)) {
            const char* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            extensions = text != nullptr ? text : "";
            for (const char* name : {"GL_EXT_texture_rectangle", "GL_APPLE_ycbcr_422",
                                     "GL_APPLE_client_storage", "GL_APPLE_texture_range", "GL_APPLE_fence"})
                if (extensions.find(name) == std::string::npos) extensions += std::string(" ") + name;
            eglMakeCurrent(display, draw, read, before);
        }
    }

    EGLContext make(EGLContext share) const {
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     4,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
        return eglCreateContext(display, EGL_NO_CONFIG_KHR, share, attributes);
    }

    // Runs f with some context current: the caller's, else the root context.
    template <class F> void with_any_context(F f) {
        if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
            f();
            return;
        }
        if (root == EGL_NO_CONTEXT) return;
        std::lock_guard<std::mutex> hold(rootLock);
        eglBindAPI(EGL_OPENGL_API);
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, root)) return;
        f();
        glFinish();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
};

// ---- pixel formats ----

oglPixelFormat* oglPixelFormat::Choose(const oglPixelFormatAttributes& attributes) {
    if (attributes.rendererID != 0 && attributes.rendererID != kOglSoftwareRendererID) return nullptr;
    if (oglLayer::Get().root == EGL_NO_CONTEXT) return nullptr;
    return new oglPixelFormat(attributes);
}

void oglPixelFormat::Destroy(oglPixelFormat* format) {
    delete format;
}

// ---- pbuffers ----

oglPbuffer* oglPbuffer::Create(int width, int height, unsigned target, unsigned, int maxLevel) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || maxLevel != 0) return nullptr;
    if (target != GL_TEXTURE_RECTANGLE && target != GL_TEXTURE_2D) return nullptr;
    return new oglPbuffer(width, height, target);
}

bool oglPbuffer::make_storage() {
    if (m_texture != 0) return true;
    glGenTextures(1, &m_texture);
    if (m_texture == 0) return false;
    glBindTexture(GL_TEXTURE_RECTANGLE, m_texture);
    glTexStorage2D(GL_TEXTURE_RECTANGLE, 1, GL_RGBA8, m_width, m_height);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    m_generation = ++g_storageGeneration;
    return glGetError() == GL_NO_ERROR;
}

void oglPbuffer::Destroy(oglPbuffer* pbuffer) {
    release(pbuffer);
}

void oglPbuffer::release(oglPbuffer* pbuffer) {
    if (pbuffer == nullptr || pbuffer->m_holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (pbuffer->m_texture != 0)
        oglLayer::Get().with_any_context([&] { glDeleteTextures(1, &pbuffer->m_texture); });
    delete pbuffer;
}

// ---- contexts ----

oglContext* oglContext::Create(const oglPixelFormat* format, oglContext*) {
    oglLayer& layer = oglLayer::Get();
    if (format == nullptr || layer.root == EGL_NO_CONTEXT) return nullptr;
    EGLContext egl = layer.make(layer.root);
    if (egl == EGL_NO_CONTEXT) return nullptr;
    auto* context = new oglContext;
    context->m_impl = new Impl;
    context->m_impl->egl = egl;
    context->m_format = format->Attributes();
    return context;
}

oglContext::~oglContext() {
    delete m_impl;
}

void oglContext::Destroy(oglContext* context) {
    if (context == nullptr) return;
    if (t_current == context) SetCurrent(nullptr);
    oglPbuffer* attached = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(context->m_impl->lock);
        eglDestroyContext(oglLayer::Get().display, context->m_impl->egl);
        attached = context->m_pbuffer;
    }
    delete context;
    oglPbuffer::release(attached);
}

oglContext* oglContext::Current() {
    return t_current;
}

bool oglContext::SetCurrent(oglContext* context) {
    if (context == t_current) return true;
    oglLayer& layer = oglLayer::Get();
    eglBindAPI(EGL_OPENGL_API);
    // Release before taking the next lock, so two threads swapping contexts
    // never wait on each other.
    if (t_current != nullptr) {
        eglMakeCurrent(layer.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_current->m_impl->lock.unlock();
        t_current = nullptr;
    }
    if (context == nullptr) return true;
    context->m_impl->lock.lock();
    if (!eglMakeCurrent(layer.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->m_impl->egl)) {
        context->m_impl->lock.unlock();
        return false;
    }
    t_current = context;
    context->BindDrawable();
    return true;
}

void oglContext::BindDrawable() {
    if (m_pbuffer == nullptr || t_current != this) return;
    if (!m_pbuffer->make_storage()) return;
    if (m_framebuffer == 0 || m_framebufferFor != m_pbuffer->m_generation) {
        if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE,
                               m_pbuffer->m_texture, 0);
        m_framebufferFor = m_pbuffer->m_generation;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

bool oglContext::SetPbuffer(oglPbuffer* pbuffer, int) {
    // Swapped before the context is made current, which binds the attached drawable:
    // the one replaced may be gone already but for this context's hold.
    oglPbuffer* replaced = nullptr;
    if (pbuffer != nullptr) pbuffer->m_holds.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::recursive_mutex> hold(m_impl->lock);
        replaced = m_pbuffer;
        m_pbuffer = pbuffer;
    }
    oglCurrentScope scope(this);
    // Its storage goes in this context when it was the last hold.
    oglPbuffer::release(replaced);
    if (!scope.ok()) return false;
    if (pbuffer == nullptr) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }
    if (!pbuffer->make_storage()) return false;
    BindDrawable();
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void oglContext::FlushDrawable() {
    oglCurrentScope scope(this);
    if (scope.ok()) glFinish();
}

int oglContext::Parameter(int name) const {
    return name == kOglGPUFragmentProcessing ? 1 : 0;
}

const char* oglContext::ExtensionString() {
    return oglLayer::Get().extensions.c_str();
}

bool oglContext::TexImagePbuffer(unsigned texture, oglPbuffer* pbuffer) {
    if (texture == 0 || pbuffer == nullptr || t_current == nullptr) return false;
    if (!pbuffer->make_storage()) return false;
    glTextureView(texture, GL_TEXTURE_RECTANGLE, pbuffer->m_texture, GL_RGBA8, 0, 1, 0, 1);
    // A view starts with the mipmapped default filter, which a rectangle texture cannot use.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(bound));
    return glGetError() == GL_NO_ERROR;
}

oglCurrentScope::oglCurrentScope(oglContext* context) : m_previous(oglContext::Current()) {
    m_ok = oglContext::SetCurrent(context);
}

oglCurrentScope::~oglCurrentScope() {
    oglContext::SetCurrent(m_previous);
}

// ---- textures ----

namespace {

// The device's YCbCr textures take the same type values; their internal format
// is the YCbCr format itself.
bool map_ycbcr(unsigned& format, int& internalFormat) {
    if (format != kOglYCbCr422) return false;
    format = GL_YCBCR_MESA;
    internalFormat = GL_YCBCR_MESA;
    return true;
}

} // namespace

void oglTexImage2D(unsigned target, int internalFormat, int width, int height, unsigned format, unsigned type,
                   const void* pixels) {
    map_ycbcr(format, internalFormat);
    glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, pixels);
}

void oglTexSubImage2D(unsigned target, int width, int height, unsigned format, unsigned type,
                      const void* pixels) {
    int internalFormat = 0;
    map_ycbcr(format, internalFormat);
    glTexSubImage2D(target, 0, 0, 0, width, height, format, type, pixels);
}

void oglFinishObject(unsigned) {
    if (t_current != nullptr) glFinish();
}

bool oglTestObject(unsigned) {
    return true;
}
