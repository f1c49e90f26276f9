#include "roOGLReadPixelSession.h"

#include "gl/oglContext.h"
#include "ipp/pkColor.h"
#include "ipp/pkCopy.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moYCbCrMatrix.h"
#include "roXIDisplay.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

std::mutex g_pathLock;
std::string g_resources;

// "Resources" beside the folder of the running program (Contents/Linux/program).
std::string default_resources() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "Resources";
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/../Resources";
}

} // namespace

roOGLReadPixelSession::roOGLReadPixelSession() = default;

roOGLReadPixelSession::~roOGLReadPixelSession() {
    FreeResources();
    if (m_view != nullptr) m_view->Release();
}

bool roOGLReadPixelSession::RendererSupportsAsyncRead(int rendererID) {
    return (rendererID & ~0x100) == 0x21801;
}

bool roOGLReadPixelSession::DoesMainDisplaySupportAsyncRead() {
    return RendererSupportsAsyncRead(oglContext::RendererID());
}

void roOGLReadPixelSession::SetResourcesPath(const char* path) {
    std::lock_guard<std::mutex> hold(g_pathLock);
    g_resources = path != nullptr ? path : "";
}

std::string roOGLReadPixelSession::ResourcesPath() {
    std::lock_guard<std::mutex> hold(g_pathLock);
    return g_resources.empty() ? default_resources() : g_resources;
}

void roOGLReadPixelSession::SetupWithoutTransform(oglContext* context, int width, int height) {
    forget_picture();
    m_deviceContext = context;
    m_format.SetInt32(kMoWidth, width);
    m_format.SetInt32(kMoHeight, height);
}

bool roOGLReadPixelSession::is_yuv() const {
    return moColourSpace::IsYUVFormat(m_format.ColourSpace());
}

int roOGLReadPixelSession::bytes_per_row() const {
    const int cs = m_format.ColourSpace();
    if (cs == 0) return m_format.Width() * 4;
    return moColourSpace::BytesPerRow(m_format.Width(), cs, false);
}

int roOGLReadPixelSession::SetupTransform(roXIDOutputView_oglmac* view, const moMediaRecord& format,
                                          bool useGPUYUV) {
    forget_picture();
    const int width = format.Width(), height = format.Height();
    if (view != nullptr) view->AddRef();
    if (m_view != nullptr) m_view->Release();
    m_view = view;
    if (m_context == nullptr) {
        oglPixelFormatAttributes a;
        a.doubleBuffered = true;
        a.accelerated = true;
        oglPixelFormat* pf = oglPixelFormat::Choose(a);
        m_context = oglContext::Create(pf, nullptr);
        oglPixelFormat::Destroy(pf);
        if (m_context == nullptr) return -1;
    }
    oglCurrentScope scope(m_context);
    if (!scope.ok()) return -1;
    const int cs = format.ColourSpace();
    int pbufferHeight = height;
    if (cs != 0) {
        const bool yuv = moColourSpace::IsYUVFormat(cs);
        if (yuv && !useGPUYUV) return -1;
        m_format = format;
        if (yuv) {
            if (const int r = load_yuv_programs()) return r;
            pbufferHeight = height / 2;
        }
    } else {
        m_format = format;
    }
    if (const int r = create_pbuffer(width, pbufferHeight)) return r;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, width, pbufferHeight);
    if (m_viewTexture == 0) glGenTextures(1, &m_viewTexture);
    if (m_viewTexture == 0) return 0;
    glEnable(GL_TEXTURE_RECTANGLE);
    oglPbuffer* display = m_view != nullptr ? m_view->GetDisplayPBuffer() : nullptr;
    if (display != nullptr && display != m_viewTextureOf) {
        // A view's texture is fixed to its storage: a new pbuffer needs a new name.
        if (m_viewTextureOf != nullptr) {
            glDeleteTextures(1, &m_viewTexture);
            glGenTextures(1, &m_viewTexture);
        }
        oglContext::TexImagePbuffer(m_viewTexture, display);
        m_viewTextureOf = display;
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, m_viewTexture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A read straight from the view stages the picture in memory: made here, before the first
    // frame, rather than on the programme's tick.
    if (direct_context() != nullptr && !stage(static_cast<size_t>(width) * 4 * static_cast<size_t>(height)))
        return -1;
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    return 0;
}

int roOGLReadPixelSession::load_yuv_programs() {
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    if (m_format.Width() % 2 != 0) return -1;
    for (unsigned* p : {&m_fragmentProgram, &m_vertexProgram})
        if (*p != 0) {
            glDeleteProgramsARB(1, p);
            *p = 0;
        }
    // HD outputs are coded BT.709, as the encoders tag them (the format may name another matrix).
    const bool hd = moYCbCrMatrix::For(static_cast<unsigned>(m_format.AsInt32(kMoYCbCrMatrix, 0)),
                                       m_format.Height()) == moYCbCrMatrix::k709;
    const bool yuvs = static_cast<unsigned>(m_format.ColourSpace()) == moColourSpace::kyuvs;
    const char* fragment = yuvs ? (hd ? "yuy2_709.fp" : "yuy2.fp") : (hd ? "2vuy_709.fp" : "2vuy_intel.fp");
    if (load_program(GL_FRAGMENT_PROGRAM_ARB, fragment, &m_fragmentProgram) != 0) return -1;
    if (load_program(GL_VERTEX_PROGRAM_ARB, "yuv.vp", &m_vertexProgram) != 0) return -1;
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    return 0;
}

int roOGLReadPixelSession::load_program(unsigned target, const char* name, unsigned* out) {
    if (name == nullptr) return -22;
    glDisable(target);
    std::ifstream file(ResourcesPath() + "/" + name, std::ios::binary);
    if (!file) return -1;
    std::ostringstream text;
    text << file.rdbuf();
    const std::string program = text.str();
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenProgramsARB(1, out);
    glBindProgramARB(target, *out);
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(program.size()),
                       program.data());
    if (glGetError() == GL_INVALID_OPERATION) {
        glDeleteProgramsARB(1, out);
        *out = 0;
        return -1;
    }
    return 0;
}

int roOGLReadPixelSession::create_pbuffer(int width, int height) {
    if (m_context == nullptr) return -29;
    if (m_pbuffer != nullptr) {
        m_context->SetPbuffer(nullptr, 0);
        oglPbuffer::Destroy(m_pbuffer);
        m_pbuffer = nullptr;
    }
    m_pbuffer = oglPbuffer::Create(width, height, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    if (m_pbuffer == nullptr) return -1;
    if (!m_context->SetPbuffer(m_pbuffer, m_context->VirtualScreen())) return -1;
    return 0;
}

void roOGLReadPixelSession::draw_into_pbuffer() {
    glBindTexture(GL_TEXTURE_RECTANGLE, m_viewTexture);
    float W = 0, H = 0;
    if (m_view != nullptr) m_view->GetPBufferSize(&W, &H);
    const float outW = static_cast<float>(m_format.Width()), outH = static_cast<float>(m_format.Height());
    glEnable(GL_TEXTURE_RECTANGLE);
    if (!is_yuv()) {
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
        glDisable(GL_VERTEX_PROGRAM_ARB);
        glBegin(GL_QUADS);
        // Texture row 0 at the top: the pbuffer's first row, read first, is the view's top row.
        glTexCoord2f(0, 0), glVertex2f(-1, 1);
        glTexCoord2f(W, 0), glVertex2f(1, 1);
        glTexCoord2f(W, H), glVertex2f(1, -1);
        glTexCoord2f(0, H), glVertex2f(-1, -1);
        glEnd();
    } else {
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        glEnable(GL_VERTEX_PROGRAM_ARB);
        glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, m_fragmentProgram);
        glBindProgramARB(GL_VERTEX_PROGRAM_ARB, m_vertexProgram);
        glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, 0.5f * W / outW, 0, 0, 0);
        // The pbuffer's row r holds the frame's rows 2r (left half) and 2r + 1
        // (right half); texture t runs down the view from its top row's centre.
        const float row = H / outH;
        const float top = H + 0.5f * row, bottom = top - outH * row;
        glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 1, W / outW, 0, 0, 0);
        glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, 0, 0, 0, 0);
        glBegin(GL_QUADS);
        glTexCoord2f(0, top), glVertex2f(-1, -1);
        glTexCoord2f(outW, top), glVertex2f(0, -1);
        glTexCoord2f(outW, bottom), glVertex2f(0, 1);
        glTexCoord2f(0, bottom), glVertex2f(-1, 1);
        glEnd();
        glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, -W, row, 0, 0);
        glBegin(GL_QUADS);
        glTexCoord2f(outW, top), glVertex2f(0, -1);
        glTexCoord2f(2 * outW, top), glVertex2f(1, -1);
        glTexCoord2f(2 * outW, bottom), glVertex2f(1, 1);
        glTexCoord2f(outW, bottom), glVertex2f(0, 1);
        glEnd();
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
        glDisable(GL_VERTEX_PROGRAM_ARB);
    }
    glDisable(GL_TEXTURE_RECTANGLE);
    // Only this context reads what it drew (a read of its pixels, a copy into a ring texture),
    // and its own commands keep their order: handed on, not waited for, so that an
    // asynchronous read does not stall here.
    glFlush();
}

oglContext* roOGLReadPixelSession::direct_context() const {
    const unsigned cs = static_cast<unsigned>(m_format.ColourSpace());
    if (m_context == nullptr || m_view == nullptr ||
        (cs != moColourSpace::k2vuy && cs != moColourSpace::kyuvs))
        return nullptr;
    float w = 0, h = 0;
    m_view->GetPBufferSize(&w, &h);
    if (static_cast<int>(w) != m_format.Width() || static_cast<int>(h) != m_format.Height() ||
        m_view->GetDisplayPBuffer() == nullptr)
        return nullptr;
    return m_view->GetScreenContext();
}

void roOGLReadPixelSession::read_view(oglContext& context, void* to) {
    context.BindDrawable();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // R, G, B, A bytes: the order pbuffers keep their texels in, so the read is a copy of rows
    // (B, G, R, A would exchange two bytes of every pixel on the way).
    glReadPixels(0, 0, m_format.Width(), m_format.Height(), GL_RGBA, GL_UNSIGNED_BYTE, to);
}

int roOGLReadPixelSession::convert_rows(const unsigned char* rgba, unsigned char* destination) const {
    const int width = m_format.Width(), height = m_format.Height(), rowBytes = bytes_per_row();
    // HD outputs are coded BT.709, as the GPU programs code them.
    const pkYCbCrMatrix matrix =
        moYCbCrMatrix::For(static_cast<unsigned>(m_format.AsInt32(kMoYCbCrMatrix, 0)), height) ==
                moYCbCrMatrix::k709
            ? pkMatrix709
            : pkMatrix601;
    const bool yuvs = static_cast<unsigned>(m_format.ColourSpace()) == moColourSpace::kyuvs;
    const size_t rgbaRow = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> pair(yuvs ? static_cast<size_t>(width) * 2 : 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = rgba + rgbaRow * static_cast<size_t>(height - 1 - y);
        unsigned char* to = destination + static_cast<size_t>(rowBytes) * y;
        if (!yuvs) {
            if (pkRGBAToCbYCr422(from, static_cast<int>(rgbaRow), to, rowBytes, {width, 1}, matrix) != pkOk)
                return -1;
        } else if (pkRGBAToCbYCr422(from, static_cast<int>(rgbaRow), pair.data(), width * 2, {width, 1},
                                    matrix) != pkOk ||
                   pkSwap422(pair.data(), width * 2, to, rowBytes, {width, 1}) != pkOk) {
            return -1;
        }
    }
    return 0;
}

int roOGLReadPixelSession::ReadOutput(void* destination, int size, int* outSize, bool alphaOpaque,
                                      long long picture) {
    if (destination == nullptr || size == 0) return -22;
    if (m_context == nullptr && m_deviceContext == nullptr) return -29;
    const int width = m_format.Width(), height = m_format.Height();
    const int rowBytes = m_context != nullptr ? bytes_per_row() : width * 4;
    const bool yuv = m_context != nullptr && is_yuv();
    const size_t need = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    // The destination must hold the whole frame and whatever the read-back
    // writes (YUV comes back as half-height BGRA rows, more than a 4:2:0
    // frame): a short buffer is refused rather than written past its end.
    const size_t written =
        std::max(need, yuv ? static_cast<size_t>(width) * 4 * static_cast<size_t>(height / 2) : need);
    if (static_cast<size_t>(size) < written) return -22;
    // An unchanged picture: the bytes it gave before. They are kept only once it is asked for
    // again, so a picture that changes every frame costs no copy.
    const bool again = picture >= 0 && picture == m_readStamp;
    if (again && m_keptValid && m_kept.size() == written) {
        pkCopyBlock(m_kept.data(), static_cast<uint8_t*>(destination), written);
        if (outSize != nullptr) *outSize = rowBytes * height;
        return 0;
    }
    const int result = read_back(destination, outSize, alphaOpaque);
    if (result != 0) {
        forget_picture();
        return result;
    }
    if (again) {
        m_kept.assign(static_cast<const unsigned char*>(destination),
                      static_cast<const unsigned char*>(destination) + written);
        m_keptValid = true;
    } else {
        m_keptValid = false;
    }
    m_readStamp = picture;
    return 0;
}

bool roOGLReadPixelSession::stage(size_t size) {
    if (m_stagingSize >= size) return true;
    std::free(m_staging);
    m_staging = nullptr;
    m_stagingSize = 0;
    void* p = nullptr;
    if (posix_memalign(&p, 4096, size) != 0) return false;
    // Its pages are had now, not by the first read.
    std::memset(p, 0, size);
    m_staging = static_cast<unsigned char*>(p);
    m_stagingSize = size;
    return true;
}

void roOGLReadPixelSession::forget_picture() {
    m_readStamp = -1;
    m_keptValid = false;
}

int roOGLReadPixelSession::read_back(void* destination, int* outSize, bool alphaOpaque) {
    const int width = m_format.Width(), height = m_format.Height();
    const int rowBytes = m_context != nullptr ? bytes_per_row() : width * 4;
    const bool yuv = m_context != nullptr && is_yuv();
    const size_t need = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    ++m_readBacks;
    if (oglContext* view = direct_context()) {
        oglCurrentScope scope(view);
        if (!scope.ok()) return -29;
        if (!stage(static_cast<size_t>(width) * 4 * static_cast<size_t>(height))) return -1;
        read_view(*view, m_staging);
        if (convert_rows(m_staging, static_cast<unsigned char*>(destination)) != 0) return -1;
        if (outSize != nullptr) *outSize = rowBytes * height;
        return 0;
    }
    oglContext* context = m_context != nullptr ? m_context : m_deviceContext;
    oglCurrentScope scope(context);
    if (!scope.ok()) return -29;
    unsigned char* target = static_cast<unsigned char*>(destination);
    if (m_context == nullptr) {
        if (!stage(need)) return -1;
        target = m_staging;
        context->BindDrawable();
    } else {
        draw_into_pbuffer();
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    if (yuv) {
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, width, height / 2, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, target);
    } else {
        glPixelStorei(GL_PACK_ROW_LENGTH, rowBytes / 4);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, target);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    if (m_context == nullptr) {
        // The device's rows come bottom first.
        for (int y = 0; y < height; ++y)
            pkCopyBlock(m_staging + static_cast<size_t>(height - 1 - y) * rowBytes,
                        static_cast<uint8_t*>(destination) + static_cast<size_t>(y) * rowBytes,
                        static_cast<size_t>(rowBytes));
    }
    if (alphaOpaque && !yuv) {
        auto* bytes = static_cast<unsigned char*>(destination);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bytes[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 4 + 3] = 255;
    }
    if (outSize != nullptr) *outSize = rowBytes * height;
    return 0;
}

int roOGLReadPixelSession::BeginReadOutput(void* destination, int size, int* outSize, int* outIndex) {
    if (destination == nullptr || outSize == nullptr || outIndex == nullptr) return -1;
    if (m_context == nullptr) return -29;
    const int width = m_format.Width();
    const int height = is_yuv() ? m_format.Height() / 2 : m_format.Height();
    const int rowBytes = bytes_per_row();
    // CompleteOutput writes the ring texture whole into the destination.
    const size_t written = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    if (static_cast<size_t>(size) <
        std::max(static_cast<size_t>(rowBytes) * static_cast<size_t>(m_format.Height()), written))
        return -22;
    oglContext* view = direct_context();
    oglCurrentScope scope(view != nullptr ? view : m_context);
    if (!scope.ok()) return -29;
    int index = -1;
    for (int i = 0; i < m_ringCount && index < 0; ++i)
        if (m_ring[i].destination == destination && m_ring[i].inUse == 0) index = i;
    if (view != nullptr) {
        // A pixel buffer a destination: the conversion waits for the completion.
        if (index < 0) {
            if (m_ringCount >= kRingSize) return -1;
            index = m_ringCount++;
            m_ring[index].destination = destination;
        }
        RingEntry& e = m_ring[index];
        if (e.pixels == 0) glGenBuffers(1, &e.pixels);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, e.pixels);
        // Sized for the whole picture each time: the view may have been resized since.
        glBufferData(GL_PIXEL_PACK_BUFFER,
                     static_cast<GLsizeiptr>(static_cast<size_t>(width) * 4 * m_format.Height()), nullptr,
                     GL_STREAM_READ);
        read_view(*view, nullptr);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        e.direct = true;
        ++e.inUse;
        *outSize = rowBytes * m_format.Height();
        *outIndex = index + 1;
        return 0;
    }
    if (index < 0) {
        if (m_ringCount >= kRingSize) return -1;
        index = m_ringCount++;
        m_ring[index].destination = destination;
    }
    if (m_ring[index].texture == 0) {
        RingEntry& e = m_ring[index];
        glGenTextures(1, &e.texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, e.texture);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     nullptr);
    }
    draw_into_pbuffer();
    RingEntry& e = m_ring[index];
    e.direct = false;
    ++e.inUse;
    glBindTexture(GL_TEXTURE_RECTANGLE, e.texture);
    glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, 0, width, height);
    glFlush();
    *outSize = rowBytes * m_format.Height();
    *outIndex = index + 1;
    return 0;
}

int roOGLReadPixelSession::CompleteOutput(void* destination, int index) {
    if (destination == nullptr || m_context == nullptr) return -1;
    if (index < 1 || index > m_ringCount) return -22;
    RingEntry& e = m_ring[index - 1];
    if (e.direct) {
        oglContext* view = direct_context();
        if (view == nullptr) return -1;
        oglCurrentScope scope(view);
        if (!scope.ok()) return -29;
        if (e.inUse > 0) --e.inUse;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, e.pixels);
        const void* rgba = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
        const int result = rgba != nullptr ? convert_rows(static_cast<const unsigned char*>(rgba),
                                                          static_cast<unsigned char*>(destination))
                                           : -1;
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        return result;
    }
    oglCurrentScope scope(m_context);
    if (!scope.ok()) return -29;
    if (e.inUse > 0) --e.inUse;
    glBindTexture(GL_TEXTURE_RECTANGLE, e.texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, is_yuv() ? 0 : bytes_per_row() / 4);
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, destination);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return 0;
}

void roOGLReadPixelSession::FreeResources() {
    forget_picture();
    m_kept.clear();
    m_kept.shrink_to_fit();
    std::free(m_staging);
    m_staging = nullptr;
    m_stagingSize = 0;
    if (m_context != nullptr) {
        {
            oglCurrentScope scope(m_context);
            for (int i = 0; i < m_ringCount; ++i) {
                glDeleteTextures(1, &m_ring[i].texture);
                if (m_ring[i].pixels != 0) glDeleteBuffers(1, &m_ring[i].pixels);
            }
            if (m_viewTexture != 0) glDeleteTextures(1, &m_viewTexture);
            for (unsigned* p : {&m_fragmentProgram, &m_vertexProgram})
                if (*p != 0) glDeleteProgramsARB(1, p);
            m_context->SetPbuffer(nullptr, 0);
        }
        oglContext::Destroy(m_context);
        m_context = nullptr;
    }
    oglPbuffer::Destroy(m_pbuffer);
    m_pbuffer = nullptr;
    for (RingEntry& e : m_ring)
        e = RingEntry();
    m_ringCount = 0;
    m_viewTexture = 0;
    m_viewTextureOf = nullptr;
    m_fragmentProgram = m_vertexProgram = 0;
}
