#include "gl/oglContext.h"
#include "roOGLVideoBufferGroup.h"
#include "roUtils.h"
#include "roXIDOGLContext.h"
#include "roXIOGLTextureContent.h"

#include "ipp/pkColor.h"
#include "ipp/pkCopy.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moYCbCrMatrix.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

int bytes_per_pixel(unsigned glFormat) {
    if (glFormat == kOglYCbCr422) return 2;
    if (glFormat == GL_ALPHA) return 1;
    return 4;
}

// ---- 4:2:2 to RGB in a shader ----
//
// The pairs go up as an RGBA8UI texture of half the width, one texel a pair as its bytes
// lie ('2vuy': Cb Y0 Cr Y1; 'yuvs': Y0 Cb Y1 Cr). One triangle over the slot's texture
// fetches each pixel's pair and works out its colour with the integers of the CPU
// conversion (its coefficients, the rounding half added, an arithmetic shift, a clamp),
// so each byte comes out as the CPU makes it; the value over 255 goes into the 8-bit
// texture exactly.

const char* const kPairVertexShader = R"(#version 330
void main() {
    // One triangle over the whole viewport.
    gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);
}
)";

// Pairs read in place from a slot's memory come through a buffer texture, a row of
// kRowTexelsAttribute pairs (padding included) after another. The row length is the current
// value of a vertex attribute, which belongs to the drawing context, where a uniform would
// belong to the program that every context shares.
constexpr GLuint kRowTexelsAttribute = 1;
const char* const kInPlaceVertexShader = R"(#version 330
layout(location = 1) in int rowTexels;
flat out int row;
void main() {
    row = rowTexels;
    gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);
}
)";

std::string pair_fragment_shader(const pkToRGBCoefficients& k, bool yuvs, bool inPlace) {
    std::string source = "#version 330\n";
    source += "const int kY = " + std::to_string(k.y) + ", kRCr = " + std::to_string(k.rCr) +
              ", kGCr = " + std::to_string(k.gCr) + ", kGCb = " + std::to_string(k.gCb) +
              ", kBCb = " + std::to_string(k.bCb) + ";\n";
    source += yuvs ? "#define PAIR(p) (p).yxwz\n" : "#define PAIR(p) (p)\n";
    source += inPlace ? "uniform usamplerBuffer pairs;\nflat in int row;\n"
                        "#define FETCH(at) texelFetch(pairs, (at).y * row + ((at).x >> 1))\n"
                      : "uniform usampler2DRect pairs;\n"
                        "#define FETCH(at) texelFetch(pairs, ivec2((at).x >> 1, (at).y))\n";
    source += R"(const int kHalf = 1 << 15;
layout(location = 0) out vec4 colour;
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    ivec4 p = ivec4(PAIR(FETCH(at)));
    int cb = p.x - 128, cr = p.z - 128;
    int l = kY * (((at.x & 1) == 0 ? p.y : p.w) - 16);
    int r = clamp((l + kRCr * cr + kHalf) >> 16, 0, 255);
    int g = clamp((l + kHalf - kGCr * cr - kGCb * cb) >> 16, 0, 255);
    int b = clamp((l + kBCb * cb + kHalf) >> 16, 0, 255);
    colour = vec4(ivec4(r, g, b, 255)) * (1.0 / 255.0);
}
)";
    return source;
}

unsigned compile_shader(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A software renderer runs the shader on the processor: there the whole frame's pass costs
// several times the vector code's conversion in memory and its upload, even with the pairs read
// in place (1080p, Mesa's software device: some 16 ms against 2.5 of processor time; a pass
// that only fills the frame costs 8), so the CPU keeps converting unless asked otherwise.
bool software_renderer() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr) return true;
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software"})
        if (std::strstr(renderer, name) != nullptr) return true;
    return false;
}

// The programs of the eight kinds (601 / 709, '2vuy' / 'yuvs', from a pair texture / in place),
// made once in the first context that needs them (programs are shared by every context), and
// which conversion is in force.
struct pair_programs {
    std::mutex lock;
    int choice = -1; // -1 not yet decided, 0 the CPU's, 1 the shader's
    bool tried = false;
    bool made = false;
    unsigned programs[8] = {};
    // Whether pairs can be read in place (buffers mapped for good, buffer textures), and
    // how many pairs a buffer texture holds at most.
    bool inPlace = false;
    long long maxPairs = 0;

    static int kind(bool hd, bool yuvs, bool inPlace) {
        return (hd ? 1 : 0) | (yuvs ? 2 : 0) | (inPlace ? 4 : 0);
    }

    // With a context current.
    bool usable_here() {
        std::lock_guard<std::mutex> hold(lock);
        if (choice < 0) {
            const char* asked = std::getenv("TiskShaderYCbCr");
            choice =
                asked != nullptr ? (std::strcmp(asked, "1") == 0 ? 1 : 0) : (software_renderer() ? 0 : 1);
        }
        if (choice == 0) return false;
        if (!tried) {
            tried = true;
            made = make();
        }
        return made;
    }

    bool make() {
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor < 33) return false;
        const GLuint vertex = compile_shader(GL_VERTEX_SHADER, kPairVertexShader);
        if (vertex == 0) return false;
        bool ok = make_kinds(vertex, false);
        glDeleteShader(vertex);
        // Buffers mapped for good came with 4.4; a device without them copies every picture.
        if (ok && major * 10 + minor >= 44) {
            GLint pairs = 0;
            glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &pairs);
            const GLuint inPlaceVertex = compile_shader(GL_VERTEX_SHADER, kInPlaceVertexShader);
            inPlace = inPlaceVertex != 0 && pairs > 0 && make_kinds(inPlaceVertex, true);
            maxPairs = pairs;
            if (inPlaceVertex != 0) glDeleteShader(inPlaceVertex);
        }
        while (glGetError() != GL_NO_ERROR) {
        }
        return ok;
    }

    bool make_kinds(GLuint vertex, bool fromBuffer) {
        bool ok = true;
        for (int base = 0; base < 4 && ok; ++base) {
            const int kind = base | (fromBuffer ? 4 : 0);
            const std::string source =
                pair_fragment_shader(pkToRGBCoefficientsOf((kind & 1) != 0 ? pkMatrix709 : pkMatrix601),
                                     (kind & 2) != 0, fromBuffer);
            const GLuint fragment = compile_shader(GL_FRAGMENT_SHADER, source.c_str());
            const GLuint program = fragment != 0 ? glCreateProgram() : 0;
            if (program != 0) {
                glAttachShader(program, vertex);
                glAttachShader(program, fragment);
                glLinkProgram(program);
                GLint linked = GL_FALSE;
                glGetProgramiv(program, GL_LINK_STATUS, &linked);
                if (linked == GL_TRUE) {
                    GLint previous = 0;
                    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
                    glUseProgram(program);
                    glUniform1i(glGetUniformLocation(program, "pairs"), 0);
                    glUseProgram(static_cast<GLuint>(previous));
                    programs[kind] = program;
                } else {
                    glDeleteProgram(program);
                }
            }
            if (fragment != 0) glDeleteShader(fragment);
            ok = programs[kind] != 0;
        }
        return ok;
    }
};

pair_programs& programs() {
    static pair_programs* p = new pair_programs; // outlives every buffer
    return *p;
}

} // namespace

roGLVideoBuffer_ext::roGLVideoBuffer_ext(roXIDOGLContext* context, roOGLSurfaceContextManager* manager)
    : m_contextSource(context), m_manager(manager) {
    if (m_manager != nullptr) m_manager->AddRef();
}

roGLVideoBuffer_ext::~roGLVideoBuffer_ext() {
    // Mapped memory and texture names belong to the shared namespace: they go in the context
    // current, else in one borrowed from the pool (a buffer let go on a source's thread, or by
    // a pass that only cues, would keep its textures for the namespace's life otherwise).
    {
        oglContext* context = oglContext::Current();
        if (context == nullptr && holds_gl_names() && borrow_surface()) context = m_surface->context;
        oglCurrentScope scope(context);
        if (scope.ok() && context != nullptr) {
            unmap_slots();
            for (Slot& s : m_slots)
                if (s.texture != 0) glDeleteTextures(1, &s.texture);
            if (m_yuvTexture != 0) glDeleteTextures(1, &m_yuvTexture);
            if (m_pairTexture != 0) glDeleteTextures(1, &m_pairTexture);
            if (m_unpackBuffer != 0) glDeleteBuffers(1, &m_unpackBuffer);
            if (m_converted != nullptr) glDeleteSync(static_cast<GLsync>(m_converted));
        }
    }
    free_memory();
    if (m_surface != nullptr && m_manager != nullptr) m_manager->ReturnSurfaceContext(m_surface);
    oglPbuffer::Destroy(m_pbuffer);
    std::free(m_yuvCopy);
    if (m_manager != nullptr) m_manager->Release();
}

bool roGLVideoBuffer_ext::holds_gl_names() const {
    for (const Slot& s : m_slots)
        if (s.texture != 0 || s.mapped != 0 || s.pairView != 0) return true;
    return m_yuvTexture != 0 || m_pairTexture != 0 || m_unpackBuffer != 0 || m_converted != nullptr;
}

void roGLVideoBuffer_ext::free_memory() {
    bool anyMapped = false;
    for (const Slot& s : m_slots)
        anyMapped = anyMapped || s.mapped != 0;
    if (anyMapped) {
        // A conversion still reading the pairs keeps their storage until it is done.
        oglContext* context = oglContext::Current();
        if (context == nullptr && borrow_surface()) context = m_surface->context;
        oglCurrentScope scope(context);
        if (scope.ok() && context != nullptr) unmap_slots();
    }
    // Without any context the names are lost, as textures are: never kept for memory of another size.
    for (Slot& s : m_slots)
        s.mapped = s.pairView = 0;
    std::free(m_allocation);
    m_allocation = nullptr;
    m_allocationSize = 0;
    m_allocationReleased = false;
    for (Slot& s : m_slots)
        s.pixels = nullptr;
}

void roGLVideoBuffer_ext::unmap_slots() {
    for (Slot& s : m_slots) {
        if (s.pairView != 0) glDeleteTextures(1, &s.pairView);
        s.pairView = 0;
        if (s.mapped == 0) continue;
        // Deleting a buffer unmaps it.
        glDeleteBuffers(1, &s.mapped);
        s.mapped = 0;
        s.pixels = nullptr;
    }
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

bool roGLVideoBuffer_ext::MakeAhead() {
    if (Width() <= 0 || Height() <= 0 || oglContext::Current() == nullptr) return false;
    if ((m_allocationFlags & kGPUOnly) != 0) {
        if (m_pbuffer != nullptr || !borrow_surface()) return m_pbuffer != nullptr;
        oglContext* surface = m_surface->context;
        m_pbuffer = oglPbuffer::Create(Width(), Height(), GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
        if (m_pbuffer == nullptr || !surface->SetPbuffer(m_pbuffer, surface->VirtualScreen())) {
            oglPbuffer::Destroy(m_pbuffer);
            m_pbuffer = nullptr;
            return false;
        }
        oglCurrentScope scope(surface);
        if (!scope.ok()) return false;
        surface->BindDrawable();
        // Clearing touches every page of the new surface, which its first drawing would.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glGenTextures(1, &m_slots[0].texture);
        oglContext::TexImagePbuffer(m_slots[0].texture, m_pbuffer);
        surface->FlushDrawable();
        m_current = 0;
        m_projectionInitialised = false;
        m_needsClear = true;
        m_drawnSinceRead = false;
        m_madeAhead = true;
        // The context is made now but lent again: the first drawing borrows one back (this
        // one while no other buffer holds it) and attaches the surface to it.
        m_manager->ReturnSurfaceContext(m_surface);
        m_surface = nullptr;
        return m_slots[0].texture != 0;
    }
    Slot& s = m_slots[0];
    if (s.pixels == nullptr || s.texture != 0) return false;
    // New memory is all zeros: writing them is what faults its pages in.
    std::memset(m_allocation, 0, m_allocationSize);
    if (make_texture(0) != 0) return false;
    m_current = 0;
    m_madeAhead = true;
    return true;
}

bool roGLVideoBuffer_ext::TakeForRequest(const moMediaRecord& format, int sampleCount, int flags) {
    if (format.Width() != Width() || format.Height() != Height() || format.ColourSpace() != ColourSpace() ||
        sampleCount != m_sampleCount || flags != m_allocationFlags)
        return false;
    SetInt32(kMoYCbCrMatrix, format.AsInt32(kMoYCbCrMatrix, 0));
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
    // The GPU reads mapped memory in place: the last conversion must be done with it. Other
    // memory the GPU never reads after a commit (the layer copies pixels when a texture is
    // specified), so the writer need not wait for it.
    if (s.mapped != 0) wait_for_conversion();
    s.locked = true;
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
    m_madeAhead = false;
    s.contentKnown = false;
    s.opaque = false;
    s.byShader = false;
    if (m_glFormat == kOglYCbCr422 && convert_on_gpu(s)) {
        // Every pixel was drawn with alpha 255.
        s.opaque = true;
        s.byShader = true;
        return;
    }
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

void roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(int choice) {
    pair_programs& p = programs();
    std::lock_guard<std::mutex> hold(p.lock);
    p.choice = choice < 0 ? -1 : choice != 0 ? 1 : 0;
}

bool roGLVideoBuffer_ext::convert_on_gpu(Slot& s) {
    const unsigned cs = static_cast<unsigned>(ColourSpace());
    const int width = Width() & ~1, height = Height();
    if (s.pixels == nullptr || width < 2 || height <= 0 || BytesPerRow() % 4 != 0 ||
        (cs != moColourSpace::k2vuy && cs != moColourSpace::kyuvs) || !programs().usable_here())
        return false;
    const bool hd =
        moYCbCrMatrix::For(static_cast<unsigned>(AsInt32(kMoYCbCrMatrix, 0)), height) == moYCbCrMatrix::k709;
    std::lock_guard<std::mutex> hold(m_conversionLock);
    // The last conversion may still be reading the pairs, from another context.
    if (m_converted != nullptr) {
        glWaitSync(static_cast<GLsync>(m_converted), 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(static_cast<GLsync>(m_converted));
        m_converted = nullptr;
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    GLint boundRect = 0, unpack = 0, drawFramebuffer = 0, readFramebuffer = 0, previousProgram = 0,
          vertexArray = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &boundRect);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glActiveTexture(GL_TEXTURE0);
    GLint boundBufferTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &boundBufferTexture);
    while (glGetError() != GL_NO_ERROR) {
    }
    // In place, the shader reads the pairs where the writer put them. Otherwise they are
    // staged in a pixel buffer given new storage each frame, so that the copy never waits
    // for the GPU to be done with the last one, and go from there into the pair texture.
    const bool inPlace = map_slot(s);
    const unsigned program =
        programs().programs[pair_programs::kind(hd, cs == moColourSpace::kyuvs, inPlace)];
    bool ok = true;
    if (!inPlace) {
        const size_t size = static_cast<size_t>(BytesPerRow()) * static_cast<size_t>(height);
        if (m_unpackBuffer == 0) glGenBuffers(1, &m_unpackBuffer);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, m_unpackBuffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
        void* staged = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(size),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        ok = staged != nullptr;
        if (ok) pkCopyBlock(s.pixels, static_cast<uint8_t*>(staged), size);
        if (staged != nullptr) ok = glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE && ok;
    }
    if (ok && !inPlace) {
        if (m_pairTexture == 0) {
            glGenTextures(1, &m_pairTexture);
            glBindTexture(GL_TEXTURE_RECTANGLE, m_pairTexture);
            glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            m_pairWidth = m_pairHeight = 0;
        }
        glBindTexture(GL_TEXTURE_RECTANGLE, m_pairTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, BytesPerRow() / 4);
        if (m_pairWidth != width / 2 || m_pairHeight != height) {
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8UI, width / 2, height, 0, GL_RGBA_INTEGER,
                         GL_UNSIGNED_BYTE, nullptr);
            m_pairWidth = width / 2, m_pairHeight = height;
        }
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width / 2, height, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE,
                        nullptr);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack));
    ok = ok && glGetError() == GL_NO_ERROR;
    // The slot's texture, RGBA of the picture's size as the CPU path makes it.
    glBindTexture(GL_TEXTURE_RECTANGLE, s.texture);
    if (ok && (s.specifiedWidth != width || s.specifiedHeight != height ||
               s.specifiedFormat != static_cast<unsigned>(GL_RGBA))) {
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     nullptr);
        s.specifiedWidth = width, s.specifiedHeight = height, s.specifiedFormat = GL_RGBA;
    }
    // Framebuffers and vertex arrays belong to one context: made here for the one draw.
    GLuint framebuffer = 0, vertices = 0;
    if (ok) {
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, s.texture, 0);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (ok) {
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST,
                           GL_CULL_FACE, GL_COLOR_LOGIC_OP, GL_FRAMEBUFFER_SRGB, GL_MULTISAMPLE,
                           GL_RASTERIZER_DISCARD, GL_POLYGON_STIPPLE, GL_CLIP_DISTANCE0})
            glDisable(cap);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glViewport(0, 0, width, height);
        if (inPlace) {
            glBindTexture(GL_TEXTURE_BUFFER, s.pairView);
            glVertexAttribI4i(kRowTexelsAttribute, BytesPerRow() / 4, 0, 0, 1);
        } else {
            glBindTexture(GL_TEXTURE_RECTANGLE, m_pairTexture);
        }
        glGenVertexArrays(1, &vertices);
        glBindVertexArray(vertices);
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ok = glGetError() == GL_NO_ERROR;
    }
    glUseProgram(static_cast<GLuint>(previousProgram));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    if (vertices != 0) glDeleteVertexArrays(1, &vertices);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(boundRect));
    glBindTexture(GL_TEXTURE_BUFFER, static_cast<GLuint>(boundBufferTexture));
    glPopAttrib();
    if (!ok) {
        while (glGetError() != GL_NO_ERROR) {
        }
        // A device that cannot draw it once will not later: the CPU converts from now on.
        SetShaderConvertsYCbCr422(0);
        return false;
    }
    // Whoever draws from the texture next, in any context, waits for this.
    m_converted = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return true;
}

bool roGLVideoBuffer_ext::map_slot(Slot& s) {
    if (s.mapped != 0) return true;
    const pair_programs& p = programs();
    const long long rowPairs = BytesPerRow() / 4;
    // A writer holding the memory keeps it; an odd width keeps the copy of its even part.
    if (!p.inPlace || s.pixels == nullptr || s.locked || (Width() & 1) != 0 || BytesPerRow() % 4 != 0 ||
        rowPairs * Height() > p.maxPairs)
        return false;
    const size_t size = static_cast<size_t>(BytesPerRow()) * static_cast<size_t>(Height());
    GLint boundBuffer = 0, boundView = 0;
    glGetIntegerv(GL_TEXTURE_BUFFER_BINDING, &boundBuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &boundView);
    // Coherent: what the writer puts there is what the next conversion reads, with no flush.
    const GLbitfield access =
        GL_MAP_WRITE_BIT | GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    GLuint name = 0, view = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_TEXTURE_BUFFER, name);
    // The storage starts with the slot's pixels: the picture just written goes up from there.
    glBufferStorage(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(size), s.pixels, access);
    void* memory = glMapBufferRange(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(size), access);
    if (memory != nullptr) {
        glGenTextures(1, &view);
        glBindTexture(GL_TEXTURE_BUFFER, view);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8UI, name);
    }
    glBindBuffer(GL_TEXTURE_BUFFER, static_cast<GLuint>(boundBuffer));
    glBindTexture(GL_TEXTURE_BUFFER, static_cast<GLuint>(boundView));
    if (memory == nullptr || view == 0 || glGetError() != GL_NO_ERROR) {
        if (view != 0) glDeleteTextures(1, &view);
        if (name != 0) glDeleteBuffers(1, &name);
        return false;
    }
    s.mapped = name;
    s.pairView = view;
    s.pixels = static_cast<unsigned char*>(memory);
    // Once every slot with memory lives in its buffer, the allocation's pages go back to the
    // system; its addresses stay valid (as zeros), should a writer still hold one.
    const int slots = (m_allocationFlags & kFourSlots) != 0 ? 4 : 1;
    bool all = true;
    for (int i = 0; i < slots; ++i)
        all = all && m_slots[i].mapped != 0;
    if (all && !m_allocationReleased && m_allocation != nullptr) {
        constexpr size_t kPage = 4096;
        madvise(m_allocation, (m_allocationSize + kPage - 1) / kPage * kPage, MADV_DONTNEED);
        m_allocationReleased = true;
    }
    return true;
}

void roGLVideoBuffer_ext::wait_for_conversion() {
    {
        std::lock_guard<std::mutex> hold(m_conversionLock);
        if (m_converted == nullptr) return;
    }
    // A context first, then the lock, as a commit takes them: the other order could wait
    // for a context that a committing thread holds while it waits for the lock.
    oglContext* context = oglContext::Current();
    if (context == nullptr && borrow_surface()) context = m_surface->context;
    oglCurrentScope scope(context);
    if (!scope.ok() || context == nullptr) return;
    std::lock_guard<std::mutex> hold(m_conversionLock);
    if (m_converted == nullptr) return;
    const GLsync fence = static_cast<GLsync>(m_converted);
    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT,
                     static_cast<GLuint64>(std::chrono::nanoseconds(std::chrono::seconds(5)).count()));
    glDeleteSync(fence);
    m_converted = nullptr;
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
    wait_for_conversion();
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
        wait_for_conversion();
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
    if (s.texture == 0 || m_madeAhead) {
        oglContext* context = oglContext::Current();
        if (context == nullptr && borrow_surface()) context = m_surface->context;
        oglCurrentScope scope(context);
        if (scope.ok() && context != nullptr) {
            if (s.texture == 0) {
                make_texture(m_current);
            } else {
                // Storage made ahead: the pixels go up as a new texture's would.
                glBindTexture(GL_TEXTURE_RECTANGLE, s.texture);
                upload_pixels(s);
            }
        }
    }
    wait_for_conversion();
    return s.texture;
}

bool roGLVideoBuffer_ext::HasTextureID() {
    return m_slots[0].texture != 0 && !m_madeAhead;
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
    pkCopyBlock(frame, m_yuvCopy, size);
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
    const bool held = m_surface != nullptr;
    if (!borrow_surface()) return;
    oglContext* surface = m_surface->context;
    // A surface made ahead goes onto the context borrowed for its first drawing.
    if (!held && m_pbuffer != nullptr && !surface->SetPbuffer(m_pbuffer, surface->VirtualScreen())) return;
    m_previous = oglContext::Current();
    m_inTarget = true;
    if (m_adoptionPending && m_lastUser != m_adoptionOwner) {
        // A new owner gets a fresh surface.
        oglPbuffer::Destroy(m_pbuffer);
        m_pbuffer = nullptr;
        m_projectionInitialised = false;
    }
    m_adoptionPending = false;
    m_madeAhead = false;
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
        m_slots[0].byShader = false;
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
    // A surface made ahead, not drawn into yet, holds no context.
    if (m_pbuffer == nullptr || (m_surface == nullptr && !m_madeAhead)) return 0;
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
        // Once the group is gone, its device's context may be too: nothing shares with it any more.
        oglContext* context = m_groupGone ? nullptr : oglContext::Create(m_format, m_share);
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

void roOGLSurfaceContextManager::GroupGone() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_groupGone) return;
    m_groupGone = true;
    // A buffer still held elsewhere unmaps its memory and deletes its textures in a context of
    // the pool when it goes: one is made now, while the context it shares with is still there.
    bool idle = false;
    for (const Entry* e : m_pool)
        idle = idle || !e->inUse;
    if (idle || RefCount() <= 1 || m_format == nullptr) return;
    oglContext* context = oglContext::Create(m_format, m_share);
    if (context == nullptr) return;
    auto* entry = new Entry;
    entry->context = context;
    m_pool.push_back(entry);
}

size_t roOGLSurfaceContextManager::PoolSize() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pool.size();
}
