#include "gl/oglContext.h"
#include "roOGLVideoBufferGroup.h"
#include "roUtils.h"
#include "roXIDOGLContext.h"
#include "roXIOGLTextureContent.h"

#include "ipp/pkColor.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moYCbCrMatrix.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

namespace {

int bytes_per_pixel(unsigned glFormat) {
    if (glFormat == kOglYCbCr422) return 2;
    if (glFormat == GL_ALPHA) return 1;
    return 4;
}

} // namespace

roGLVideoBuffer_ext::roGLVideoBuffer_ext(roXIDOGLContext* context, roOGLSurfaceContextManager* manager)
    : m_contextSource(context), m_manager(manager) {}

roGLVideoBuffer_ext::~roGLVideoBuffer_ext() {
    // Texture names belong to the shared namespace: they can go only while some context is current.
    if (oglContext::Current() != nullptr) {
        for (Slot& s : m_slots)
            if (s.texture != 0) glDeleteTextures(1, &s.texture);
        if (m_yuvTexture != 0) glDeleteTextures(1, &m_yuvTexture);
    }
    if (m_surface != nullptr && m_manager != nullptr) m_manager->ReturnSurfaceContext(m_surface);
    oglPbuffer::Destroy(m_pbuffer);
    free_memory();
    std::free(m_yuvCopy);
}

void roGLVideoBuffer_ext::free_memory() {
    std::free(m_allocation);
    m_allocation = nullptr;
    m_allocationSize = 0;
    for (Slot& s : m_slots)
        s.pixels = nullptr;
}

int roGLVideoBuffer_ext::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIOGLTextureExtensions") ||
        CompareInterfaceName(name, "roXIOGLTexture"))
        return GetInterface(static_cast<roXIOGLTexture*>(this), out);
    if (CompareInterfaceName(name, "soXIRenderTarget"))
        return GetInterface(static_cast<soXIRenderTarget*>(this), out);
    if (CompareInterfaceName(name, "roXIOGLTextureContent"))
        return GetInterface(static_cast<roXIOGLTextureContent*>(this), out);
    return roBuffer::Concrete_QueryInterface(name, out);
}

void roGLVideoBuffer_ext::GetStorageForColorSpace(int colourSpace, unsigned* format, unsigned* type,
                                                  int* internalFormat) {
    const unsigned cs = static_cast<unsigned>(colourSpace);
    if (cs == moColourSpace::kyuvs) {
        *format = kOglYCbCr422, *type = kOglUnsignedShort88Rev, *internalFormat = GL_RGB;
    } else if (cs == moColourSpace::k2vuy) {
        *format = kOglYCbCr422, *type = kOglUnsignedShort88, *internalFormat = GL_RGB;
    } else if (cs == moColourSpace::kgry8) {
        *format = GL_ALPHA, *type = GL_UNSIGNED_BYTE, *internalFormat = GL_RGBA;
    } else {
        *format = GL_BGRA, *type = GL_UNSIGNED_INT_8_8_8_8_REV, *internalFormat = GL_RGBA;
    }
}

bool roGLVideoBuffer_ext::allocate_buffer(const moMediaRecord& format, int sampleCount, int flags) {
    SetInt32(kMoWidth, format.Width());
    SetInt32(kMoHeight, format.Height());
    SetInt32(kMoType, static_cast<int>(kMoVideo));
    SetInt32(kMoColourSpace, format.ColourSpace());
    SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(format.Width(), format.ColourSpace(), false));
    // A new format starts with its own matrix: a value left by an earlier source would be stale.
    SetInt32(kMoYCbCrMatrix, format.AsInt32(kMoYCbCrMatrix, 0));
    m_sampleCount = sampleCount;
    m_allocationFlags = flags;
    GetStorageForColorSpace(ColourSpace(), &m_glFormat, &m_glType, &m_internalFormat);
    free_memory();
    if ((flags & kGPUOnly) != 0) return true;
    const size_t size = static_cast<size_t>(BytesPerRow()) * static_cast<size_t>(Height());
    if (size == 0) return false;
    const size_t total = (flags & kFourSlots) != 0 ? size * 4 : size;
    m_allocation = roUtils::AllocatePages(total);
    if (m_allocation == nullptr) return false;
    m_allocationSize = total;
    m_slots[0].pixels = m_allocation;
    if ((flags & kFourSlots) != 0)
        for (int i = 1; i < 4; ++i)
            m_slots[i].pixels = m_allocation + size * static_cast<size_t>(i);
    return true;
}

bool roGLVideoBuffer_ext::CanUseFormat(const moMediaRecord& format, unsigned) {
    return format.Width() == Width() && format.Height() == Height() && format.ColourSpace() == ColourSpace();
}

unsigned roGLVideoBuffer_ext::AllocatedSize() {
    return static_cast<unsigned>(BytesPerRow()) * static_cast<unsigned>(Height());
}

unsigned char* roGLVideoBuffer_ext::Lock() {
    return LockBuffer(m_current);
}
void roGLVideoBuffer_ext::Unlock() {
    UnlockBuffer(m_current);
}
void roGLVideoBuffer_ext::Commit() {
    CommitBuffer(m_current);
}

unsigned char* roGLVideoBuffer_ext::LockBuffer(int index) {
    if (index < 0 || index > 3) return nullptr;
    ++m_changeCount;
    Slot& s = m_slots[index];
    s.locked = true;
    // The GPU never reads this memory after a commit (the layer copies pixels
    // when a texture is specified), so the writer need not wait for it.
    return s.pixels;
}

void roGLVideoBuffer_ext::UnlockBuffer(int index) {
    if (index < 0 || index > 3) return;
    Slot& s = m_slots[index];
    s.locked = false;
    int expected = 0;
    s.commit.compare_exchange_strong(expected, 1);
}

bool roGLVideoBuffer_ext::borrow_surface() {
    if (m_surface != nullptr) return true;
    return m_manager != nullptr && m_manager->BorrowSurfaceContext(&m_surface) == 0;
}

void roGLVideoBuffer_ext::CommitBuffer(int index) {
    if ((m_allocationFlags & kGPUOnly) != 0 || m_pbuffer != nullptr || index < 0 || index > 3) return;
    Slot& s = m_slots[index];
    int expected = 1;
    if (!s.commit.compare_exchange_strong(expected, 0)) return;
    m_current = index;
    // Sources may commit from threads without a context: they upload on the buffer's own.
    oglContext* context = oglContext::Current();
    if (context == nullptr && borrow_surface()) context = m_surface->context;
    oglCurrentScope scope(context);
    if (!scope.ok() || context == nullptr) return;
    if (m_gpuBuffer) {
        if (s.texture != 0) glDeleteTextures(1, &s.texture);
        s.texture = 0;
        m_gpuBuffer = false;
    }
    if (s.texture == 0) {
        make_texture(index);
        return;
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, s.texture);
    upload_pixels(s);
}

bool roGLVideoBuffer_ext::SpecifyYCbCr422AsRGB(const unsigned char* pixels, int rowBytes, int width,
                                               int height, int colourSpace, unsigned matrix,
                                               std::vector<unsigned char>& scratch, bool replace) {
    if (pixels == nullptr || width < 2 || height <= 0 || !moColourSpace::IsYUVFormat(colourSpace) ||
        static_cast<unsigned>(colourSpace) == moColourSpace::kYV12)
        return false;
    const pkYCbCrMatrix coded =
        moYCbCrMatrix::For(matrix, height) == moYCbCrMatrix::k709 ? pkMatrix709 : pkMatrix601;
    width &= ~1;
    const size_t rgbRow = static_cast<size_t>(width) * 4;
    if (scratch.size() != rgbRow * static_cast<size_t>(height)) scratch.assign(rgbRow * height, 0);
    int status = pkOk;
    if (static_cast<unsigned>(colourSpace) == moColourSpace::k2vuy) {
        status = pkCbYCr422ToBGRA(pixels, rowBytes, scratch.data(), width * 4, {width, height}, 255, coded);
    } else {
        // 'yuvs' is YUY2 order: each row's bytes are swapped into '2vuy' order first.
        std::vector<unsigned char> row(static_cast<size_t>(width) * 2);
        for (int y = 0; y < height && status == pkOk; ++y) {
            status = pkSwap422(pixels + static_cast<size_t>(rowBytes) * y, rowBytes, row.data(), width * 2,
                               {width, 1});
            if (status == pkOk)
                status = pkCbYCr422ToBGRA(row.data(), width * 2, scratch.data() + rgbRow * y, width * 4,
                                          {width, 1}, 255, coded);
        }
    }
    if (status != pkOk) return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    // An unsized internal format lets the texture keep the pixels' own B, G, R, A order, so a
    // frame goes up as a copy of rows; a sized one would be stored R, G, B, A and every pixel
    // turned on the way.
    if (replace)
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        scratch.data());
    else
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     scratch.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}

void roGLVideoBuffer_ext::upload_pixels(Slot& s) {
    s.contentKnown = false;
    s.opaque = false;
    // Made again only when the picture's size or kind changed: making the storage of a
    // whole frame costs more than filling it.
    if (m_glFormat == kOglYCbCr422) {
        const int width = Width() & ~1;
        const bool replace = s.specifiedWidth == width && s.specifiedHeight == Height() &&
                             s.specifiedFormat == static_cast<unsigned>(GL_RGBA);
        if (SpecifyYCbCr422AsRGB(s.pixels, BytesPerRow(), Width(), Height(), ColourSpace(),
                                 static_cast<unsigned>(AsInt32(kMoYCbCrMatrix, 0)), m_rgbCopy, replace)) {
            s.specifiedWidth = width;
            s.specifiedHeight = Height();
            s.specifiedFormat = GL_RGBA;
            // Every pixel went up with alpha 255.
            s.opaque = true;
            return;
        }
    }
    // A title's premultiplied picture is mostly empty: the scene draws only where it holds anything.
    const unsigned cs = static_cast<unsigned>(ColourSpace());
    s.contentKnown = s.pixels != nullptr && m_glFormat == GL_BGRA &&
                     (cs == moColourSpace::kRGBA || cs == moColourSpace::kabgr) &&
                     BytesPerRow() >= Width() * 4;
    if (s.contentKnown) FindContent(s.pixels, BytesPerRow(), Width(), Height(), s.content);
    // A picture with alpha (a still from a file) is often opaque throughout.
    s.opaque = s.pixels != nullptr && m_glFormat == GL_BGRA &&
               (cs == moColourSpace::krgba || cs == moColourSpace::kRGBA || cs == moColourSpace::kabgr) &&
               BytesPerRow() >= Width() * 4 && AllOpaque(s.pixels, BytesPerRow(), Width(), Height());
    const unsigned kind = m_glFormat << 16 ^ m_glType ^ static_cast<unsigned>(m_internalFormat) << 8;
    const bool replace =
        s.specifiedWidth == Width() && s.specifiedHeight == Height() && s.specifiedFormat == kind;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, BytesPerRow() / bytes_per_pixel(m_glFormat));
    if (replace)
        oglTexSubImage2D(GL_TEXTURE_RECTANGLE, Width(), Height(), m_glFormat, m_glType, s.pixels);
    else
        oglTexImage2D(GL_TEXTURE_RECTANGLE, m_internalFormat, Width(), Height(), m_glFormat, m_glType,
                      s.pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    s.specifiedWidth = Width();
    s.specifiedHeight = Height();
    s.specifiedFormat = kind;
}

void roGLVideoBuffer_ext::FindContent(const unsigned char* pixels, int rowBytes, int width, int height,
                                      int rect[4]) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // A premultiplied texel that is not 0 has alpha; words read as they lie in memory.
    auto row_has_alpha = [&](int y, int from, int to) {
        const unsigned char* row = pixels + static_cast<size_t>(rowBytes) * static_cast<size_t>(y);
        for (int x = from; x < to; ++x)
            if (row[static_cast<size_t>(x) * 4 + 3] != 0) return x;
        return -1;
    };
    int top = 0;
    while (top < height && row_has_alpha(top, 0, width) < 0)
        ++top;
    if (top == height) return;
    int bottom = height - 1;
    while (bottom > top && row_has_alpha(bottom, 0, width) < 0)
        --bottom;
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const int first = row_has_alpha(y, 0, left);
        if (first >= 0) left = first;
        for (int x = width - 1; x > right; --x)
            if (pixels[static_cast<size_t>(rowBytes) * static_cast<size_t>(y) + static_cast<size_t>(x) * 4 +
                       3] != 0) {
                right = x;
                break;
            }
    }
    rect[0] = left;
    rect[1] = top;
    rect[2] = right - left + 1;
    rect[3] = bottom - top + 1;
}

bool roGLVideoBuffer_ext::AllOpaque(const unsigned char* pixels, int rowBytes, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<size_t>(rowBytes) * static_cast<size_t>(y);
        // The alpha bytes of a row ANDed together: 255 only when each is.
        unsigned char all = 255;
        for (int x = 0; x < width; ++x)
            all &= row[static_cast<size_t>(x) * 4 + 3];
        if (all != 255) return false;
    }
    return true;
}

bool roGLVideoBuffer_ext::IsOpaque() {
    if (m_pbuffer != nullptr || m_gpuBuffer) return false;
    const Slot& s = m_slots[m_current];
    return s.opaque && s.texture != 0;
}

bool roGLVideoBuffer_ext::GetContentRect(int rect[4]) {
    if (m_pbuffer != nullptr || m_gpuBuffer || rect == nullptr) return false;
    const Slot& s = m_slots[m_current];
    if (!s.contentKnown || s.texture == 0) return false;
    for (int i = 0; i < 4; ++i)
        rect[i] = s.content[i];
    return true;
}

int roGLVideoBuffer_ext::make_texture(int index) {
    if (index < 0 || index > 3) return -22;
    Slot& s = m_slots[index];
    glGenTextures(1, &s.texture);
    s.specifiedWidth = s.specifiedHeight = 0;
    s.contentKnown = false;
    s.opaque = false;
    if (s.texture == 0) return -1;
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, s.texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if ((m_allocationFlags & kHighPriority) != 0) {
        const GLclampf priority = 1.0f;
        glPrioritizeTextures(1, &s.texture, &priority);
    }
    upload_pixels(s);
    glDisable(GL_TEXTURE_RECTANGLE);
    return 0;
}

bool roGLVideoBuffer_ext::HasCommitFinished(int index) {
    if (index < 0 || index > 3 || m_slots[index].texture == 0) return true;
    return oglTestObject(m_slots[index].texture);
}

bool roGLVideoBuffer_ext::IsCommitted() {
    return m_slots[m_current].commit.load() == 0;
}

unsigned char* roGLVideoBuffer_ext::LockForReading() {
    if (m_gpuBuffer) {
        read_gl_texture_to_cpu();
        m_gpuBuffer = false;
    }
    Slot& s = m_slots[m_current];
    s.locked = true;
    return s.pixels;
}

void roGLVideoBuffer_ext::UnlockForReading() {
    m_slots[m_current].locked = false;
}

int roGLVideoBuffer_ext::read_gl_texture_to_cpu() {
    Slot& s = m_slots[m_current];
    s.locked = true;
    int result = -1;
    if (s.pixels != nullptr && s.texture != 0 && borrow_surface()) {
        // What was drawn into the pbuffer must land before it is read.
        if (m_pbuffer != nullptr && m_drawnSinceRead) GetSurfaceTextureID();
        oglCurrentScope scope(m_surface->context);
        if (scope.ok()) {
            glBindTexture(GL_TEXTURE_RECTANGLE, s.texture);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ROW_LENGTH, BytesPerRow() / bytes_per_pixel(m_glFormat));
            const unsigned format = m_glFormat == kOglYCbCr422 ? GL_YCBCR_MESA : m_glFormat;
            glGetTexImage(GL_TEXTURE_RECTANGLE, 0, format, m_glType, s.pixels);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            result = glGetError() == GL_NO_ERROR ? 0 : -1;
        }
    }
    s.locked = false;
    return result;
}

unsigned roGLVideoBuffer_ext::GetTextureID() {
    if (m_pbuffer != nullptr) return GetSurfaceTextureID();
    Slot& s = m_slots[m_current];
    if (s.texture == 0) {
        oglContext* context = oglContext::Current();
        if (context == nullptr && borrow_surface()) context = m_surface->context;
        oglCurrentScope scope(context);
        if (scope.ok() && context != nullptr) make_texture(m_current);
    }
    return s.texture;
}

bool roGLVideoBuffer_ext::HasTextureID() {
    return m_slots[0].texture != 0;
}

oglPixelFormat* roGLVideoBuffer_ext::GetSurfaceFormat() {
    return m_manager != nullptr ? m_manager->PixelFormat() : nullptr;
}

int roGLVideoBuffer_ext::GetUpdatedYUVasRGBTexture(unsigned* out) {
    if (!moColourSpace::IsYUVFormat(ColourSpace()) || out == nullptr) return -1;
    const size_t size = static_cast<size_t>(Height()) * static_cast<size_t>(BytesPerRow());
    if (m_yuvCopy == nullptr) m_yuvCopy = roUtils::AllocatePages(size);
    if (m_yuvCopy == nullptr) return -23;
    // The layer copies pixels when a texture is specified, so the frame is
    // copied first and the texture specified from the copy after.
    const unsigned char* frame = LockForReading();
    if (frame == nullptr) {
        UnlockForReading();
        return -1;
    }
    std::memcpy(m_yuvCopy, frame, size);
    UnlockForReading();
    const bool fresh = m_yuvTexture == 0;
    if (fresh) glGenTextures(1, &m_yuvTexture);
    if (m_yuvTexture == 0) return -23;
    glBindTexture(GL_TEXTURE_RECTANGLE, m_yuvTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, BytesPerRow() / 4);
    if (fresh) {
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, Width() / 2, Height(), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, m_yuvCopy);
    } else {
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, Width() / 2, Height(), GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, m_yuvCopy);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    *out = m_yuvTexture;
    return 0;
}

void roGLVideoBuffer_ext::BeginRenderTarget(int kind) {
    if (!borrow_surface()) return;
    oglContext* surface = m_surface->context;
    m_previous = oglContext::Current();
    m_inTarget = true;
    if (m_adoptionPending && m_lastUser != m_adoptionOwner) {
        // A new owner gets a fresh surface.
        oglPbuffer::Destroy(m_pbuffer);
        m_pbuffer = nullptr;
        m_projectionInitialised = false;
    }
    m_adoptionPending = false;
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (!m_projectionInitialised && m_previous != nullptr) glGetFloatv(GL_PROJECTION_MATRIX, projection);
    bool fresh = false;
    if (m_pbuffer == nullptr) {
        fresh = true;
        m_pbuffer = oglPbuffer::Create(Width(), Height(), GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
        if (m_pbuffer == nullptr || !surface->SetPbuffer(m_pbuffer, surface->VirtualScreen())) {
            oglPbuffer::Destroy(m_pbuffer);
            m_pbuffer = nullptr;
            m_inTarget = false;
            return;
        }
        m_projectionInitialised = false;
    }
    oglContext::SetCurrent(surface);
    surface->BindDrawable();
    if (fresh) {
        // Slot 0's texture becomes a view of the pbuffer's pixels.
        if (m_slots[0].texture != 0) glDeleteTextures(1, &m_slots[0].texture);
        m_slots[0].texture = 0;
        m_slots[0].specifiedWidth = m_slots[0].specifiedHeight = 0;
        m_slots[0].contentKnown = false;
        m_slots[0].opaque = false;
        glGenTextures(1, &m_slots[0].texture);
        oglContext::TexImagePbuffer(m_slots[0].texture, m_pbuffer);
        m_current = 0;
    }
    if (!m_projectionInitialised) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glViewport(0, 0, Width(), Height());
        glMatrixMode(GL_MODELVIEW);
        m_projectionInitialised = true;
    }
    if (m_needsClear && kind != kNoClear) {
        glClearColor(0.0f, 0.0f, 0.0f, kind == kClearTransparent ? 0.0f : 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_needsClear = false;
    }
    m_drawnSinceRead = true;
    ++m_changeCount;
}

void roGLVideoBuffer_ext::EndRenderTarget() {
    // Always hands the thread back what it had, so the surface context is not
    // left current (and locked) on a thread that had none.
    if (!m_inTarget) return;
    oglContext::SetCurrent(m_previous);
    m_previous = nullptr;
    m_inTarget = false;
}

unsigned roGLVideoBuffer_ext::GetSurfaceTextureID() {
    if (m_surface == nullptr || m_pbuffer == nullptr) return 0;
    if (!m_drawnSinceRead) return m_slots[0].texture;
    {
        oglCurrentScope scope(m_surface->context);
        if (static_cast<unsigned>(ColourSpace()) != moColourSpace::kRGBA &&
            static_cast<unsigned>(ColourSpace()) != moColourSpace::kabgr) {
            // An opaque colour space: whatever drawing left in alpha becomes opaque.
            GLfloat clear[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(clear[0], clear[1], clear[2], clear[3]);
        }
        m_surface->context->FlushDrawable();
    }
    m_drawnSinceRead = false;
    return m_slots[0].texture;
}

void roGLVideoBuffer_ext::buffer_up_for_adoption() {
    m_adoptionPending = true;
    m_adoptionOwner = m_lastUser;
    roBuffer::buffer_up_for_adoption();
}

int roGLVideoBuffer_ext::UnmarkBufferInUse() {
    const int before = roBuffer::UnmarkBufferInUse();
    if (before <= 1) {
        m_needsClear = true;
        m_textureUpsideDown = false;
    }
    return before;
}

// ---- surface contexts ----

roOGLSurfaceContextManager::roOGLSurfaceContextManager(oglContext* share) : m_share(share) {
    oglPixelFormatAttributes a;
    a.accelerated = true;
    a.noRecovery = true;
    m_format = oglPixelFormat::Choose(a);
}

roOGLSurfaceContextManager::~roOGLSurfaceContextManager() {
    for (Entry* e : m_pool) {
        oglContext::Destroy(e->context);
        delete e;
    }
    oglPixelFormat::Destroy(m_format);
}

int roOGLSurfaceContextManager::BorrowSurfaceContext(Entry** out) {
    if (m_format == nullptr) return -1;
    if (out == nullptr) return -22;
    std::lock_guard<std::mutex> hold(m_lock);
    for (;;) {
        for (Entry* e : m_pool)
            if (!e->inUse) {
                e->inUse = true;
                *out = e;
                return 0;
            }
        oglContext* context = oglContext::Create(m_format, m_share);
        if (context == nullptr) return -30;
        auto* entry = new Entry;
        entry->context = context;
        m_pool.push_back(entry);
    }
}

int roOGLSurfaceContextManager::ReturnSurfaceContext(Entry* entry) {
    if (entry == nullptr) return -22;
    if (m_format == nullptr) return -1;
    std::lock_guard<std::mutex> hold(m_lock);
    entry->inUse = false;
    return 0;
}

size_t roOGLSurfaceContextManager::PoolSize() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pool.size();
}
