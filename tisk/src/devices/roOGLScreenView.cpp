#include "roOGLScreenView.h"

#include <GL/gl.h>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif

namespace {
// Every program that runs the engine can give its windows video views.
const bool g_registered = (roSetScreenSurfaceMaker(&roOGLScreenView::Make), true);
} // namespace

roXIScreenSurface* roOGLScreenView::Make() {
    (void)g_registered;
    return new roOGLScreenView;
}

roOGLScreenView::~roOGLScreenView() {
    SetExternalDisplay(nullptr);
}

int roOGLScreenView::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIScreenSurface"))
        return GetInterface(static_cast<roXIScreenSurface*>(this), out);
    if (CompareInterfaceName(name, "roXIExternalDisplay")) {
        std::lock_guard<std::mutex> hold(m_externalLock);
        if (m_external == nullptr) {
            if (out != nullptr) *out = nullptr;
            return -1;
        }
        return m_external->QueryInterface(name, out);
    }
    return roOGLHeadlessView::Concrete_QueryInterface(name, out);
}

void roOGLScreenView::SetFrameSink(FrameSink sink, void* context) {
    std::lock_guard<std::mutex> hold(m_sinkLock);
    m_sink = sink;
    m_sinkContext = context;
}

void roOGLScreenView::SetExternalDisplay(xIUnknown* display) {
    if (display != nullptr) display->AddRef();
    xIUnknown* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_externalLock);
        old = m_external;
        m_external = display;
    }
    if (old != nullptr) old->Release();
}

int roOGLScreenView::GetHeadlessRGBADisplayBuffer(int, int, int, void** out) {
    if (out != nullptr) *out = nullptr;
    return -1;
}

void roOGLScreenView::SwapContext() {
    roOGLHeadlessView::SwapContext();
    float w = 0, h = 0;
    GetPBufferSize(&w, &h);
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    if (width <= 0 || height <= 0 || GetScreenContext() == nullptr) return;
    std::lock_guard<std::mutex> hold(m_sinkLock);
    if (m_sink == nullptr) return;
    m_frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_frame.data());
    m_sink(m_sinkContext, m_frame.data(), width, height, width * 4);
}
