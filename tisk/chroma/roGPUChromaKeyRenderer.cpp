#include "roGPUChromaKeyRenderer.h"

#include "ckParameters.h"
#include "gl/oglContext.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roOGLProgram.h"
#include "roOGLReadPixelSession.h"
#include "roRenderPlug.h"
#include "roShaderKey.h"
#include "roXIOGLGroupResources.h"
#include "roXIOGLTexture.h"
#include "soXIRenderTarget.h"
#include "zList.h"
#include "zRecord.h"
#include "zTime.h"
#include "zXML.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

namespace {

constexpr int kRGBA = static_cast<int>(z4CC("RGBA"));
constexpr int k2vuy = static_cast<int>(z4CC("2vuy"));
constexpr long long kImageKeepMicros = 2000000;

enum Program { kRGBToAYUV = 0, kYUV411ToAYUV = 1, kYUV422ToAYUV = 2, kAYUVToARGB = 3 };

const char* const kShaderNames[4][2] = {{"rgb_to_ayuv_vertex", "rgb_to_ayuv_fragment"},
                                        {"yuv_411_to_ayuv_vertex", "yuv_411_to_ayuv_fragment"},
                                        {"yuv_422_to_ayuv_vertex", "yuv_422_to_ayuv_fragment"},
                                        {"ayuv_to_argb_vertex", "ayuv_to_argb_fragment"}};

// Releases an interface got through QueryInterface when the scope ends.
template <class T> struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
};

} // namespace

roGPUChromaKeyRenderer_ogl::roGPUChromaKeyRenderer_ogl() {
    // -1 to 1 on all three axes.
    const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(m_projection, ortho, sizeof m_projection);
}

roGPUChromaKeyRenderer_ogl::~roGPUChromaKeyRenderer_ogl() {
    if (m_context) {
        oglCurrentScope scope(m_context);
        for (roChromaData* data : AllChromaData()) {
            auto* gl = static_cast<roOGLChromaData*>(data);
            if (gl->texture) glDeleteTextures(1, &gl->texture);
            gl->texture = 0;
        }
        for (roOGLProgram*& program : m_programs) {
            delete program;
            program = nullptr;
        }
        for (Image& image : m_images) free_image(image);
        m_images.clear();
    }
    for (roOGLProgram* program : m_programs) delete program;
    if (m_context) oglContext::Destroy(m_context);
}

roChromaData* roGPUChromaKeyRenderer_ogl::NewChromaData() {
    return new roOGLChromaData;
}

roRenderer* roGPUChromaKeyRenderer_ogl::Duplicate() {
    AddRef();
    return this;
}

bool roGPUChromaKeyRenderer_ogl::CanOutputFormat(const moMediaRecord& format) {
    return static_cast<unsigned>(format.MediaType()) == kMoVideo && format.ColourSpace() == kRGBA;
}

int roGPUChromaKeyRenderer_ogl::OutputFormat(moMediaRecord& out, int) {
    out.SetInt32(kMoType, static_cast<int>(kMoVideo));
    out.SetInt32(kMoWidth, 720);
    out.SetInt32(kMoHeight, 480);
    out.SetInt32(kMoColourSpace, kRGBA);
    return 0;
}

int roGPUChromaKeyRenderer_ogl::ClassID() {
    return static_cast<int>(z4CC("GLck"));
}

int roGPUChromaKeyRenderer_ogl::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIChromaKey")) return GetInterface(static_cast<roXIChromaKey*>(this), out);
    if (out) *out = nullptr;
    return -1;
}

float roGPUChromaKeyRenderer_ogl::NormalisedCutoff(int value) {
    return static_cast<float>(std::min(std::max(value, 0), 255)) / 255.0f;
}

int roGPUChromaKeyRenderer_ogl::AttachedToBufferGroup(roBufferGroup* group) {
    if (!group) return -22;
    Held<roXIOGLGroupResources> resources;
    if (group->QueryInterface("roXIOGLGroupResources", reinterpret_cast<void**>(&resources.p)) != 0 || !resources.p)
        return -1;
    if (!m_context) m_context = oglContext::Create(resources.p->PixelFormat(), resources.p->SharedContext());
    return m_context ? 0 : -1;
}

int roGPUChromaKeyRenderer_ogl::load_all() {
    std::ifstream file(roOGLReadPixelSession::ResourcesPath() + "/tisk.dat", std::ios::binary);
    if (!file) return -43;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.size() > 7) zTean::Decode(text.data(), static_cast<unsigned>(text.size()), roShaderKey());
    zRecord shaders;
    const int parsed = zXML::ParseBuffer(zXML::kAttributes | zXML::kText, &shaders, text.c_str(),
                                         static_cast<int>(text.size()));
    if (parsed != 0) return parsed;
    oglCurrentScope scope(m_context);
    for (int i = 0; i < 4; ++i) {
        delete m_programs[i];
        m_programs[i] = new roOGLProgram(m_context);
        // A program that does not compile stays unlinked; drawing with it shows nothing.
        m_programs[i]->Load(shaders, kShaderNames[i][0], kShaderNames[i][1]);
    }
    m_loaded = true;
    return 0;
}

int roGPUChromaKeyRenderer_ogl::update_lookup_texture(roOGLChromaData& data) {
    if (data.staging.size() != 65536) data.staging.assign(65536, 0);
    for (int i = 0; i < 65536; ++i) {
        const uint32_t e = data.lookup.table[i];
        data.staging[size_t(i)] = (e & 0xFF000000u) | ((e >> 8) & 0xFF) << 16 | ((e >> 16) & 0xFF);
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, data.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 256);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 data.staging.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

void roGPUChromaKeyRenderer_ogl::free_image(Image& image) {
    if (image.framebuffer) glDeleteFramebuffers(1, &image.framebuffer);
    if (image.texture) glDeleteTextures(1, &image.texture);
    image.framebuffer = image.texture = 0;
}

int roGPUChromaKeyRenderer_ogl::find_gen_recyle_image_size(int width, int height, long long now, unsigned* texture,
                                                           unsigned* framebuffer) {
    if (!m_context || width <= 0 || height <= 0) return -1;
    oglCurrentScope scope(m_context);
    Image* found = nullptr;
    for (size_t i = 0; i < m_images.size();) {
        Image& image = m_images[i];
        if (image.width == width && image.height == height) {
            image.lastUse = now;
            ++i;
            continue;
        }
        if (now - image.lastUse > kImageKeepMicros) {
            free_image(image);
            m_images.erase(m_images.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    for (Image& image : m_images)
        if (image.width == width && image.height == height) found = &image;
    if (!found) {
        std::vector<uint32_t> pixels;
        try {
            pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        } catch (const std::bad_alloc&) {
            return -23;
        }
        GLint before = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
        Image image;
        image.width = width;
        image.height = height;
        image.lastUse = now;
        glGenTextures(1, &image.texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, image.texture);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     pixels.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glGenFramebuffers(1, &image.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, image.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, image.texture, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(before));
        if (!complete) {
            free_image(image);
            return -1;
        }
        m_images.push_back(image);
        found = &m_images.back();
    }
    if (texture) *texture = found->texture;
    if (framebuffer) *framebuffer = found->framebuffer;
    return 0;
}

void roGPUChromaKeyRenderer_ogl::draw_quad(float width, float height, bool flip) {
    // Texture row 0 at the top, or at the bottom when flipped.
    const float top = flip ? height : 0.0f, bottom = flip ? 0.0f : height;
    glBegin(GL_QUADS);
    glTexCoord2f(0, bottom), glVertex2f(-1, -1);
    glTexCoord2f(width, bottom), glVertex2f(1, -1);
    glTexCoord2f(width, top), glVertex2f(1, 1);
    glTexCoord2f(0, top), glVertex2f(-1, 1);
    glEnd();
}

int roGPUChromaKeyRenderer_ogl::Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
                                       ro_render_settings& settings) {
    if (inCount != 1 || outCount != 1 || !inputs || !outputs || !inputs[0].buffer || !outputs[0].buffer) return -1;
    if (!m_context) return kErrNoChromaID;
    ckParameters params;
    ckChromaKey::Param_Defaults(params);
    const int id = DataIDForInput(inputs[0]);
    if (id == 0) return kErrNoChromaID;
    ParamsFromRecord(settings, id, params);
    auto& data = *static_cast<roOGLChromaData*>(ChromaDataForID(id));
    roBuffer& in = *inputs[0].buffer;
    roBuffer& out = *outputs[0].buffer;
    const bool stale = IsStale(data, params);
    if (!stale && CheckForSkip(data, in, out) && !RequestPendingForID(id)) return 0;

    const moMediaRecord& inFormat = inputs[0].format ? *inputs[0].format : in;
    const int width = inFormat.Width(), height = inFormat.Height();
    const int colourSpace = in.ColourSpace();
    const bool yuv = colourSpace == k2vuy;
    if (!yuv && !IsRGB(colourSpace)) return -1;
    if (!yuv) {
        params.autoEncoding = false;
        params.sourceEncoding = kCkEncodingARGB;
    }
    const bool pending = RequestPendingForID(id);
    bool honoured = false;
    const bool wasFilled = data.lookup.filled;
    const int stamp = data.timestamp;
    if (pending || stale || yuv) {
        int w = 0, h = 0, space = 0, rowBytes = 0;
        const unsigned char* pixels = LockImagePlugForReading(inputs[0], &w, &h, &space, &rowBytes);
        if (pixels) {
            RefreshLookup(data, params, settings.renderFlags, w, h, pixels, rowBytes, params.sourceEncoding);
            if (yuv && params.sourceEncodingWidth != w) {
                if (data.cachedEncodingWidth == w) {
                    params.sourceEncoding = data.cachedEncoding;
                } else {
                    params.sourceEncoding = ckChromaKey::DetectEncoding(params.sourceEncoding, w, h, pixels, rowBytes);
                    data.cachedEncoding = params.sourceEncoding;
                    data.cachedEncodingWidth = w;
                }
                params.sourceEncodingWidth = w;
            }
            if (pending) honoured = Request_Honor(pixels, w, h, rowBytes, params.sourceEncoding);
        }
        UnlockImagePlugForReading(inputs[0]);
    } else if (yuv && data.cachedEncodingWidth == width) {
        params.sourceEncoding = data.cachedEncoding;
    }
    if ((settings.renderFlags & kFlagNoAutoConfigure) && params.sourceEncoding == kCkEncoding411)
        params.sourceEncoding = kCkEncoding422;
    const bool refilled = data.lookup.filled != wasFilled || data.timestamp != stamp || stale;

    if (!m_loaded) {
        const int error = load_all();
        if (error != 0) return error;
    }
    unsigned imageTexture = 0, imageFramebuffer = 0;
    bool upsideDown = false;
    {
    // The source's texture is made in this renderer's context, where pass one draws.
    oglCurrentScope scope(m_context);
    if (!scope.ok()) return kErrNoChromaID;
    Held<roXIOGLTexture> source;
    if (in.QueryInterface("roXIOGLTextureExtensions", reinterpret_cast<void**>(&source.p)) != 0 || !source.p)
        return -1;
    unsigned sourceTexture = 0;
    if (yuv) {
        const int error = source.p->GetUpdatedYUVasRGBTexture(&sourceTexture);
        if (error != 0) return error;
    } else {
        sourceTexture = source.p->GetSurfaceTextureID();
        if (sourceTexture == 0) sourceTexture = source.p->GetTextureID();
    }
    if (sourceTexture == 0) return -1;
    upsideDown = source.p->IsTextureUpsideDown();
        bool fresh = false;
        if (data.texture == 0) {
            glGenTextures(1, &data.texture);
            if (data.texture == 0) return -1;
            fresh = true;
        }
        if ((fresh || refilled) && update_lookup_texture(data) != 0) return -1;
        const int made = find_gen_recyle_image_size(width, height, zTime::MicroNow(), &imageTexture, &imageFramebuffer);
        if (made != 0) return made;

        // Pass one, in this renderer's context: the source through the key table.
        int program = kRGBToAYUV;
        GLint filter = GL_LINEAR;
        if (yuv) {
            if (params.sourceEncoding == kCkEncoding422) {
                program = kYUV422ToAYUV;
                filter = GL_NEAREST;
            } else if (params.sourceEncoding == kCkEncoding411) {
                program = kYUV411ToAYUV;
            }
        }
        GLint before = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
        glBindFramebuffer(GL_FRAMEBUFFER, imageFramebuffer);
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadMatrixf(m_projection);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_BLEND);
        roOGLProgram& first = *m_programs[program];
        first.SetTexture(m_context, "tex", sourceTexture, 0, filter);
        first.SetTexture(m_context, "lut", data.texture, 1, filter);
        glEnable(GL_TEXTURE_RECTANGLE);
        draw_quad(float(width), float(height), false);
        glUseProgramObjectARB(0);
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glActiveTextureARB(GL_TEXTURE0_ARB);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(before));
        // The image is read by the output's context next: a fence it waits on when it is made
        // current again, on the GPU, so that neither side waits here.
        oglFinishObject(imageTexture);
    }

    Held<soXIRenderTarget> target;
    if (out.QueryInterface("soXIRenderTarget", reinterpret_cast<void**>(&target.p)) != 0 || !target.p) return -1;
    target.p->BeginRenderTarget(1);
    const int outWidth = outputs[0].format ? outputs[0].format->Width() : out.Width();
    const int outHeight = outputs[0].format ? outputs[0].format->Height() : out.Height();
    {
        // Pass two, in the output's drawing context (programs and textures are shared).
        glViewport(0, 0, outWidth, outHeight);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadMatrixf(m_projection);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_BLEND);
        roOGLProgram& second = *m_programs[kAYUVToARGB];
        oglContext* drawing = oglContext::Current();
        second.SetTexture(drawing, "tex", imageTexture, 0, yuv && params.sourceEncoding == kCkEncoding422 ? GL_NEAREST : GL_LINEAR);
        second.SetFloat(drawing, "norm_white_cutoff", NormalisedCutoff(params.lumaClipHi));
        second.SetFloat(drawing, "norm_black_cutoff", NormalisedCutoff(params.blackClip));
        second.SetFloat(drawing, "edge_cleanup", 3.0f);
        glEnable(GL_TEXTURE_RECTANGLE);
        draw_quad(float(width), float(height), upsideDown);
        glUseProgramObjectARB(0);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glDisable(GL_TEXTURE_RECTANGLE);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    CheckForSkip_SetTimestamps(data, in, out);
    target.p->EndRenderTarget();
    out.SetSampleNumber(1);
    out.set_last_used_by_id(RendererID());
    if (honoured) Request_Reply();
    return 0;
}

int roGPUChromaKeyFactoryMaker_ogl::GetNextDescription(zRecord& out) {
    if (m_described) return -1;
    roCPUChromaKeyRendererFactoryMaker::Describe(out);
    m_described = true;
    return 0;
}

int roGPUChromaKeyFactoryMaker_ogl::CreateRenderer(const zRecord& description, zList<roRenderer*>& out,
                                                   roBufferGroup*, zMetricsXI*, zRecord&, bool* handled, zRecord*) {
    const char* type = description.AsCString(z4CC("type"), nullptr);
    const char* name = description.AsCString(z4CC("runi"), nullptr);
    if (!type || !name || std::strcmp(type, "filter") != 0 || std::strcmp(name, "chroma key") != 0) return -1;
    out.Append(new roGPUChromaKeyRenderer_ogl);
    if (handled) *handled = true;
    return 0;
}
