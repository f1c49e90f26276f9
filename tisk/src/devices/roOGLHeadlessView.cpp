#include "roOGLHeadlessView.h"

#include "gl/oglContext.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>

roOGLHeadlessView::roOGLHeadlessView() = default;

roOGLHeadlessView::~roOGLHeadlessView() {
    if (m_context != nullptr) m_context->SetPbuffer(nullptr, 0);
    oglPbuffer::Destroy(m_pbuffer);
    oglContext::Destroy(m_context);
}

int roOGLHeadlessView::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIDisplay")) return GetInterface(static_cast<roXIDisplay*>(this), out);
    if (CompareInterfaceName(name, "roXIDOutputView_oglmac"))
        return GetInterface(static_cast<roXIDOutputView_oglmac*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int roOGLHeadlessView::InitializeContext(int width, int height, int flags, oglContext** out,
                                         oglPixelFormat* surfaceFormat) {
    if (out != nullptr) *out = nullptr;
    if (surfaceFormat == nullptr || width <= 0 || height <= 0) return -22;
    if (m_context == nullptr) m_context = oglContext::Create(surfaceFormat, nullptr);
    if (m_context == nullptr) return -1;
    const int result = ResizeInternalBacking(width, height);
    if (result != 0) return result;
    if (flags & kSyncToScreen) {
        // Kept as wanted too, so the first drawing does not undo it.
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_currentSwap = 1;
        m_wantedSwap = 1;
    }
    if (out != nullptr) *out = m_context;
    return 0;
}

int roOGLHeadlessView::ResizeInternalBacking(int width, int height) {
    if (m_context == nullptr) {
        m_width = width, m_height = height;
        return 0;
    }
    oglPbuffer* pbuffer = oglPbuffer::Create(width, height, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    if (pbuffer == nullptr) return -1;
    if (!m_context->SetPbuffer(pbuffer, 0)) {
        oglPbuffer::Destroy(pbuffer);
        return -1;
    }
    oglPbuffer::Destroy(m_pbuffer);
    m_pbuffer = pbuffer;
    m_width = width, m_height = height;
    oglCurrentScope scope(m_context);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return 0;
}

void roOGLHeadlessView::GetPBufferSize(float* width, float* height) {
    if (width != nullptr) *width = static_cast<float>(m_width);
    if (height != nullptr) *height = static_cast<float>(m_height);
}

void roOGLHeadlessView::ChangeDisplayFlags(uint32_t set, uint32_t clear) {
    m_flags = set | (m_flags & ~clear);
    std::lock_guard<std::mutex> hold(m_stateLock);
    if (set & kSyncToScreen) m_wantedSwap = 1;
    if (clear & kSyncToScreen) m_wantedSwap = 0;
}

void roOGLHeadlessView::SetViewState(const zRect& frame, bool borders, bool visible) {
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_frame = frame;
    m_hasFrame = true;
    m_borders = borders;
    m_visible = visible;
}

void roOGLHeadlessView::Get3DContentFrame(zRect& out) {
    std::lock_guard<std::mutex> hold(m_stateLock);
    if (!m_hasFrame) {
        out = zRect{0, 0, m_width - 1, m_height - 1};
        return;
    }
    out = m_frame;
    if (m_borders) out = zRect{out.left + 1, out.top + 1, out.right - 1, out.bottom - 1};
}

void roOGLHeadlessView::ViewportForFrames(const zRect& total, const zRect& content, bool borders,
                                          int viewport[4]) {
    // Computed in 64 bits: frames come from windows of any size.
    const long long totalHeight = static_cast<long long>(total.bottom) + 1 - total.top;
    const long long contentBottom = static_cast<long long>(content.bottom) + (borders ? 2 : 0);
    const long long values[4] = {
        static_cast<long long>(total.left) - content.left,
        totalHeight - contentBottom,
        static_cast<long long>(content.right) + 1 - content.left,
        static_cast<long long>(content.bottom) + 1 - content.top,
    };
    for (int i = 0; i < 4; ++i)
        viewport[i] = static_cast<int>(std::clamp<long long>(values[i], INT32_MIN, INT32_MAX));
}

void roOGLHeadlessView::SetViewportBasedOnTotalFrame(const zRect& total, oglContext* context) {
    zRect content;
    Get3DContentFrame(content);
    bool borders = false;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        borders = m_hasFrame && m_borders;
    }
    int viewport[4];
    ViewportForFrames(total, content, borders, viewport);
    if (context == nullptr) return;
    oglCurrentScope scope(context);
    if (scope.ok()) glViewport(viewport[0], viewport[1], std::max(0, viewport[2]), std::max(0, viewport[3]));
}

void roOGLHeadlessView::SetPBufferBlittedToDisplay(bool blitted) {
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_blitted = blitted;
}

bool roOGLHeadlessView::MakeContextVisible() {
    std::lock_guard<std::mutex> hold(m_stateLock);
    ++m_visibleCalls;
    return m_visible;
}

void roOGLHeadlessView::DrawContext() {
    std::lock_guard<std::mutex> hold(m_stateLock);
    ++m_drawCalls;
    if (m_currentSwap != m_wantedSwap) m_currentSwap = m_wantedSwap;
}

void roOGLHeadlessView::InitalizeHeadlessDisplay() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_headless = true;
}

int roOGLHeadlessView::GetHeadlessRGBADisplayBuffer(int width, int height, int rowBytes, void** out) {
    if (out == nullptr) return -22;
    *out = nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_headless || width <= 0 || height <= 0 || rowBytes < width * 4) return -1;
    m_picture.assign(static_cast<size_t>(rowBytes / 4) * height, 0);
    m_width = width, m_height = height;
    *out = m_picture.data();
    return 0;
}

void roOGLHeadlessView::CommitHeadlessRGBADisplayBuffer(void* buffer) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (buffer != m_picture.data()) return;
    m_shown = m_picture;
    ++m_commits;
}

std::vector<uint32_t> roOGLHeadlessView::HeadlessPicture() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_shown;
}

int roOGLHeadlessView::HeadlessCommits() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_commits;
}
