#include "soGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

namespace {

struct egl_state {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    bool failed = false;
};

egl_state& state() {
    static egl_state s;
    return s;
}

EGLDisplay open_display() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return display;
}

} // namespace

namespace soGLContext {

int MakeCurrent() {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    egl_state& s = state();
    if (s.failed) return -1;
    // The API is per thread.
    eglBindAPI(EGL_OPENGL_API);
    if (s.context == EGL_NO_CONTEXT) {
        s.display = open_display();
        EGLint major = 0, minor = 0;
        if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, &major, &minor)) {
            s.failed = true;
            return -1;
        }
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attributes[] = {EGL_RED_SIZE,   8,  EGL_GREEN_SIZE,      8,
                                     EGL_BLUE_SIZE,  8,  EGL_ALPHA_SIZE,      8,
                                     EGL_DEPTH_SIZE, 24, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(s.display, attributes, &config, 1, &count) || count < 1) {
            // Surfaceless displays may offer no config: a context without one will do.
            config = nullptr;
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, contextAttributes);
        if (s.context == EGL_NO_CONTEXT) {
            s.failed = true;
            return -1;
        }
    }
    return eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context) ? 0 : -1;
}

void Release() {
    egl_state& s = state();
    if (s.display != EGL_NO_DISPLAY)
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace soGLContext
