#include "gl/oglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct oglContext::Impl {
    EGLContext egl = EGL_NO_CONTEXT;
    std::recursive_mutex lock;
    // The last fence board serial this context has waited up to.
    unsigned long long waited = 0;
};

namespace {

thread_local oglContext* t_current = nullptr;

// Storage generations: a framebuffer made over one pbuffer's storage is never
// taken for another's that happens to reuse the texture name.
std::atomic<unsigned> g_storageGeneration{0};

// What each context has flushed for others to see: its last fence, which signals once
// everything it queued before is done (a context's commands complete in order, so the
// last one covers every earlier one). A context that is made current waits on the GPU
// for the fences put up by other contexts since it last looked, before any of its own
// commands run: it reads what they drew, and neither side waits on the processor.
struct fence_board {
    struct entry {
        const oglContext* producer;
        GLsync fence;
        unsigned long long serial;
    };
    std::mutex lock;
    std::atomic<unsigned long long> serial{0};
    std::vector<entry> entries;

    static fence_board& Get() {
        static fence_board* board = new fence_board; // outlives every context
        return *board;
    }

    // With the producer current: puts up a fence after what it queued and sends it all to the device.
    void put_up(const oglContext* producer) {
        const GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        if (fence == nullptr) {
            // No fence to be had: the one way left for others to see the pixels.
            glFinish();
            return;
        }
        GLsync replaced = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            entry* found = nullptr;
            for (entry& e : entries)
                if (e.producer == producer) found = &e;
            if (found == nullptr) {
                entries.push_back({producer, nullptr, 0});
                found = &entries.back();
            }
            replaced = found->fence;
            found->fence = fence;
            found->serial = serial.load(std::memory_order_relaxed) + 1;
            serial.store(found->serial, std::memory_order_release);
        }
        // A wait another context has queued on it keeps it until the wait is done.
        if (replaced != nullptr) glDeleteSync(replaced);
    }

    // With the context current: queues a wait for every other context's fence it has not seen.
    void wait_for_others(const oglContext* reader, unsigned long long& waited) {
        if (serial.load(std::memory_order_acquire) == waited) return;
        std::lock_guard<std::mutex> hold(lock);
        for (const entry& e : entries)
            if (e.serial > waited && e.producer != reader && e.fence != nullptr)
                glWaitSync(e.fence, 0, GL_TIMEOUT_IGNORED);
        waited = serial.load(std::memory_order_relaxed);
    }

    // The context is going: its fence goes with it (some context must be current).
    GLsync take(const oglContext* producer) {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].producer == producer) {
                const GLsync fence = entries[i].fence;
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                return fence;
            }
        return nullptr;
    }
};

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
        // Deleting waits for nothing: what still uses the storage keeps it.
        glFlush();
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
    if (GLsync fence = fence_board::Get().take(context))
        oglLayer::Get().with_any_context([fence] { glDeleteSync(fence); });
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
    if (context == t_current) {
        // Current already, perhaps for a while: it may read what another thread flushed since.
        if (context != nullptr) fence_board::Get().wait_for_others(context, context->m_impl->waited);
        return true;
    }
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
    fence_board::Get().wait_for_others(context, context->m_impl->waited);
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
    if (scope.ok()) fence_board::Get().put_up(this);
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
    if (t_current != nullptr) fence_board::Get().put_up(t_current);
}

bool oglTestObject(unsigned) {
    return true;
}
