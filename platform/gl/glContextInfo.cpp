#include "glContextInfo.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstring>
#include <mutex>

namespace {

// The one display of the process; initialised once and kept.
EGLDisplay shared_display() {
    static EGLDisplay display = [] {
        EGLDisplay d = EGL_NO_DISPLAY;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) return d;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

} // namespace

bool glCheckExtension(const char* name, const char* extensions) {
    if (!name || !*name || !extensions) return false;
    const size_t length = std::strlen(name);
    for (const char* p = extensions; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == extensions || p[-1] == ' ';
        const bool endsWord = p[length] == '\0' || p[length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

std::string glWithStandInExtensions(const std::string& driverExtensions) {
    std::string list = driverExtensions;
    auto add = [&list](const char* name) {
        if (glCheckExtension(name, list.c_str())) return;
        if (!list.empty() && list.back() != ' ') list += ' ';
        list += name;
    };
    if (glCheckExtension("GL_MESA_ycbcr_texture", driverExtensions.c_str())) add("GL_APPLE_ycbcr_422");
    if (glCheckExtension("GL_ARB_pixel_buffer_object", driverExtensions.c_str()))
        add("GL_APPLE_client_storage");
    return list;
}

int glReadContextInfo(glContextInfo* out) {
    EGLDisplay display = shared_display();
    if (display == EGL_NO_DISPLAY) return glErrNoPixelFormat;
    // The API is per thread.
    if (!eglBindAPI(EGL_OPENGL_API)) return glErrNoPixelFormat;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, configAttributes, &config, 1, &count);
    if (count < 1) {
        // Surfaceless drivers may list no configs; a config-less context then serves.
        const char* ext = eglQueryString(display, EGL_EXTENSIONS);
        if (!glCheckExtension("EGL_KHR_no_config_context", ext) &&
            !glCheckExtension("EGL_MESA_configless_context", ext))
            return glErrNoPixelFormat;
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        4,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        5,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return glErrNoContext;

    // Whatever the thread had current is put back afterwards.
    EGLContext previous = eglGetCurrentContext();
    EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
    EGLDisplay previousDisplay = eglGetCurrentDisplay();
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        return glErrNoContext;
    }
    glContextInfo info;
    if (auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) info.renderer = renderer;
    if (auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))) {
        info.hasExtensions = true;
        info.extensions = glWithStandInExtensions(extensions);
    }
    if (previous != EGL_NO_CONTEXT)
        eglMakeCurrent(previousDisplay, previousDraw, previousRead, previous);
    else
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    if (out) *out = std::move(info);
    return 0;
}
