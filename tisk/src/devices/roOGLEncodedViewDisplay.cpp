#include "roOGLEncodedViewDisplay.h"

#include "gl/oglContext.h"
#include "ipp/pkCopy.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moYCbCrMatrix.h"
#include "roOGLReadPixelSession.h"
#include "roOGLVideoBufferGroup.h"
#include "roUtils.h"
#include "zTrace.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

int bytes_per_pixel(int colourSpace) {
    const unsigned cs = static_cast<unsigned>(colourSpace);
    return cs == moColourSpace::k2vuy || cs == moColourSpace::kyuvs ? 2 : 4;
}

void quad(float left, float bottom, float right, float top, float s0, float t0, float s1, float t1) {
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t1), glVertex2f(left, top);
    glTexCoord2f(s0, t0), glVertex2f(left, bottom);
    glTexCoord2f(s1, t0), glVertex2f(right, bottom);
    glTexCoord2f(s1, t1), glVertex2f(right, top);
    glEnd();
}

} // namespace

roOGLEncodedViewDisplay::roOGLEncodedViewDisplay() = default;

roOGLEncodedViewDisplay::~roOGLEncodedViewDisplay() {
    if (m_context) {
        {
            oglCurrentScope scope(m_context);
            if (m_frameTexture) glDeleteTextures(1, &m_frameTexture);
            if (m_spinnerTexture) glDeleteTextures(1, &m_spinnerTexture);
        }
        oglContext::Destroy(m_context);
    }
    std::free(m_copy);
}

int roOGLEncodedViewDisplay::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "moXIEncodedPreviewCallback"))
        return GetInterface(static_cast<moXIEncodedPreviewCallback*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

void roOGLEncodedViewDisplay::InitializeWithContext(oglContext* context, oglPixelFormat* format) {
    m_screenContext = context;
    m_pixelFormat = format;
}

int roOGLEncodedViewDisplay::NegotiateFormat(const moMediaRecord& format) {
    const unsigned cs = static_cast<unsigned>(format.ColourSpace());
    return cs == moColourSpace::k2vuy || cs == moColourSpace::krgb_ || cs == moColourSpace::kyuvs ? 0 : -1;
}

int roOGLEncodedViewDisplay::StatusMessage(int message, const void* data, unsigned size) {
    switch (message) {
    case kFormat: {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (data && size >= sizeof(moMediaRecord)) m_format = *static_cast<const moMediaRecord*>(data);
            if (!m_context && m_pixelFormat) m_context = oglContext::Create(m_pixelFormat, m_screenContext);
            if (!m_context) return -1;
        }
        load_spinner();
        return 0;
    }
    case kStart: {
        std::lock_guard<std::mutex> hold(m_lock);
        m_active = true;
        m_frames = 0;
        m_fade = 0.0f;
        return -1;
    }
    case kStop: {
        oglContext* context = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_active = false;
            context = m_context;
        }
        // The device draws with its context current and then takes m_lock: a context is
        // made current here before m_lock is taken, never while it is held.
        if (context) {
            oglCurrentScope scope(context);
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_frameTexture) glDeleteTextures(1, &m_frameTexture);
            m_frameTexture = 0;
        }
        return -1;
    }
    default:
        return -1;
    }
}

void roOGLEncodedViewDisplay::load_spinner() {
    const std::string path = roOGLReadPixelSession::ResourcesPath() + "/spinner6by4.png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        zTrace::Default()->TraceNote("Cannot find spinner image\n");
        return;
    }
    // Premultiplied alpha, as the spinner is blended.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> words(size_t(image.width) * image.height);
    const bool ok = png_image_finish_read(&image, nullptr, words.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) {
        zTrace::Default()->TraceNote("Cannot find spinner image\n");
        return;
    }
    for (uint32_t& w : words) {
        const uint32_t a = w >> 24;
        const uint32_t r = ((w >> 16) & 255) * a / 255, g = ((w >> 8) & 255) * a / 255,
                       b = (w & 255) * a / 255;
        w = a << 24 | r << 16 | g << 8 | b;
    }
    oglCurrentScope scope(m_context);
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_spinnerTexture) glGenTextures(1, &m_spinnerTexture);
    glBindTexture(GL_TEXTURE_RECTANGLE, m_spinnerTexture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GLsizei(image.width), GLsizei(image.height), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, words.data());
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
}

int roOGLEncodedViewDisplay::setup_texture(const moMediaRecord& format) {
    const int width = format.Width(), height = format.Height(), rowBytes = format.BytesPerRow();
    if (width <= 0 || height <= 0 || rowBytes <= 0) return -1;
    const size_t size = size_t(height) * size_t(rowBytes);
    if (!m_copy || m_copySize < size) {
        unsigned char* copy = roUtils::AllocatePages(size);
        if (!copy) return -23;
        std::free(m_copy);
        m_copy = copy;
        m_copySize = size;
    }
    unsigned glFormat = 0, glType = 0;
    int internalFormat = 0;
    roGLVideoBuffer_ext::GetStorageForColorSpace(format.ColourSpace(), &glFormat, &glType, &internalFormat);
    if (!m_frameTexture) {
        glGenTextures(1, &m_frameTexture);
        if (!m_frameTexture) return -1;
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, m_frameTexture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!roGLVideoBuffer_ext::SpecifyYCbCr422AsRGB(m_copy, rowBytes, width, height, format.ColourSpace(),
                                                   static_cast<unsigned>(format.AsInt32(kMoYCbCrMatrix, 0)),
                                                   m_rgb)) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes / bytes_per_pixel(format.ColourSpace()));
        oglTexImage2D(GL_TEXTURE_RECTANGLE, internalFormat, width, height, glFormat, glType, m_copy);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

int roOGLEncodedViewDisplay::DeliverBuffer(const void* pixels, unsigned size, const moMediaRecord& format,
                                           long long time) {
    if (!pixels || size == 0) return -1;
    oglContext* context = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        context = m_context;
    }
    if (!context) return -1;
    // Current before m_lock, as the device's drawing has them (see kStop).
    oglCurrentScope scope(context);
    if (!scope.ok()) return -1;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_frameTexture || m_frames == 0) {
        const int result = setup_texture(format);
        if (result != 0) return result;
        m_format = format;
    }
    pkCopyBlock(static_cast<const uint8_t*>(pixels), static_cast<uint8_t*>(m_copy),
                std::min<size_t>(size, m_copySize));
    // The copy is the texture's image: specified again from it.
    unsigned glFormat = 0, glType = 0;
    int internalFormat = 0;
    roGLVideoBuffer_ext::GetStorageForColorSpace(m_format.ColourSpace(), &glFormat, &glType, &internalFormat);
    glBindTexture(GL_TEXTURE_RECTANGLE, m_frameTexture);
    if (!roGLVideoBuffer_ext::SpecifyYCbCr422AsRGB(
            m_copy, m_format.BytesPerRow(), m_format.Width(), m_format.Height(), m_format.ColourSpace(),
            static_cast<unsigned>(m_format.AsInt32(kMoYCbCrMatrix, 0)), m_rgb)) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, m_format.BytesPerRow() / bytes_per_pixel(m_format.ColourSpace()));
        oglTexSubImage2D(GL_TEXTURE_RECTANGLE, m_format.Width(), m_format.Height(), glFormat, glType, m_copy);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    // The device's context draws it next.
    glFlush();
    ++m_frames;
    m_lastFrameTime = time;
    return 0;
}

void roOGLEncodedViewDisplay::grey_cover(float alpha) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_RECTANGLE);
    glColor4f(0.3f, 0.3f, 0.3f, alpha);
    quad(-1, -1, 1, 1, 0, 0, 0, 0);
    glEnable(GL_TEXTURE_RECTANGLE);
    glColor4f(1, 1, 1, 1);
}

bool roOGLEncodedViewDisplay::DrawIfNeeded(long long) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_active) return false;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_RECTANGLE);
    if (m_frames > 0 && m_frameTexture) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        const float w = float(m_format.Width()), h = float(m_format.Height());
        const float sx = viewport[2] > 0 ? w / float(viewport[2]) : 2.0f;
        const float sy = viewport[3] > 0 ? h / float(viewport[3]) : 2.0f;
        if (sx <= 1.0f && sy <= 1.0f) {
            grey_cover(0.9f);
            glScalef(sx, sy, 1.0f);
        }
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        glBindTexture(GL_TEXTURE_RECTANGLE, m_frameTexture);
        // Texture row 0 at the top.
        quad(-1, -1, 1, 1, 0, h, w, 0);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glLoadIdentity();
    } else {
        if (m_fade <= 1.0f) m_fade += 0.1f;
        grey_cover(m_fade * 0.7f);
        if (m_spinnerTexture) {
            const int n = m_spinnerFrame++ % 24;
            const float column = float(n % 6), row = float(n / 6);
            GLint viewport[4] = {0, 0, 1, 1};
            glGetIntegerv(GL_VIEWPORT, viewport);
            const float aspect = viewport[3] > 0 ? float(viewport[2]) / float(viewport[3]) : 1.0f;
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glScalef(0.115f / aspect, 0.115f, 1.0f);
            glBindTexture(GL_TEXTURE_RECTANGLE, m_spinnerTexture);
            quad(-1, -1, 1, 1, column * 32, row * 32 + 32, column * 32 + 32, row * 32);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        } else {
            ++m_spinnerFrame;
        }
        glLoadIdentity();
        glDisable(GL_BLEND);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return true;
}
