#include "roOGLTransitions.h"

#include "gl/oglContext.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roEventAccessor.h"
#include "roFilterAccessor.h"
#include "roLocalised.h"
#include "roOGLProgram.h"
#include "roOGLReadPixelSession.h"
#include "roOutputDevice.h"
#include "roRenderPlug.h"
#include "roXIDOGLContext.h"
#include "roXIOGLTexture.h"
#include "zGUIAccessor.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kRGBA = static_cast<int>(z4CC("RGBA"));

// The 3x3 neighbourhood both blur passes sample.
const float kOffsets[18] = {-1, -1, -1, 0, -1, 1, 0, -1, 0, 0, 0, 1, 1, -1, 1, 0, 1, 1};

void set_offsets(roOGLProgram& program) {
    glUseProgramObjectARB(program.Program());
    const GLint location = glGetUniformLocationARB(program.Program(), "offsets");
    if (location >= 0) glUniform2fvARB(location, 9, kOffsets);
    glUseProgramObjectARB(0);
}

// The surface texture of an input buffer, 0 when it has none.
unsigned surface_texture(roBuffer* buffer) {
    roXIOGLTexture* texture = nullptr;
    if (!buffer || buffer->QueryInterface("roXIOGLTexture", reinterpret_cast<void**>(&texture)) != 0 || !texture)
        return 0;
    unsigned id = texture->GetSurfaceTextureID();
    // A buffer never drawn into as a render target shows its committed picture.
    if (id == 0) id = texture->GetTextureID();
    texture->Release();
    return id;
}

const moMediaRecord& format_of(const ro_render_plug& plug) {
    return plug.format ? *plug.format : *plug.buffer;
}

void video_output_format(moMediaRecord& out) {
    out.SetInt32(kMoType, static_cast<int>(kMoVideo));
    out.SetInt32(kMoWidth, 720);
    out.SetInt32(kMoHeight, 480);
    out.SetInt32(kMoColourSpace, kRGBA);
}

// A transition mold's one description, and whether a description is its.
void describe_transition(zRecord& out, const char* key, const char* url) {
    out.SetCString("name", roLocalised(key).c_str());
    out.SetCString(z4CC("type"), "transition");
    out.SetCString("url", url);
    out.SetCString(z4CC("runi"), url);
}

bool is_transition(const zRecord& description, const char* key) {
    const char* type = description.AsCString(z4CC("type"), nullptr);
    const char* name = description.AsCString("name", nullptr);
    return type && name && std::strcmp(type, "transition") == 0 && roLocalised(key) == name;
}

} // namespace

// ---- blur ----

roOGSLTransitionRenderer::roOGSLTransitionRenderer() = default;

roOGSLTransitionRenderer::~roOGSLTransitionRenderer() {
    // A device going away first has freed them already; else they go in the context
    // that made them (the framebuffer belongs to that context alone).
    if (!m_first && !m_framebuffer && !m_targetTexture) return;
    oglCurrentScope scope(m_first ? m_first->Context() : oglContext::Current());
    free_gpu_objects();
}

int roOGSLTransitionRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, roXICoreImageAccess::kName))
        return GetInterface(static_cast<roXICoreImageAccess*>(this), out);
    if (out) *out = nullptr;
    return -1;
}

roRenderer* roOGSLTransitionRenderer::Duplicate() {
    AddRef();
    return this;
}

int roOGSLTransitionRenderer::OutputFormat(moMediaRecord& out, int) {
    video_output_format(out);
    return 0;
}

int roOGSLTransitionRenderer::ClassID() {
    return static_cast<int>(z4CC("RTog"));
}

int roOGSLTransitionRenderer::FilterCount(int* count) {
    if (count) *count = 1;
    return 0;
}

int roOGSLTransitionRenderer::FilterNameAt(int index, zString& name) {
    if (index != 0) return -1;
    name = "OGSL";
    return 0;
}

int roOGSLTransitionRenderer::FilterPrettyNameAt(int index, zString& name) {
    return FilterNameAt(index, name);
}

int roOGSLTransitionRenderer::FilterGetGUIRecordAt(int index, zRecord& gui) {
    if (index != 0) return -1;
    zGUIAccessor accessor(gui);
    accessor.SetSlider("maxBlurScale", "Blur Scale", 0.0f, 60.0f, kDefaultBlurScale);
    return 0;
}

float roOGSLTransitionRenderer::BlurScale(const ro_render_settings& settings) {
    if (!settings.record) return kDefaultBlurScale;
    roEventAccessor event(settings.record);
    zRecord transition;
    if (event.GetTransitionRecord(transition) != 0) return kDefaultBlurScale;
    roFilterAccessor filter(transition);
    zString name;
    float value = 0.0f;
    return filter.Param_GetFloat(0, name, value) == 0 ? value : kDefaultBlurScale;
}

void roOGSLTransitionRenderer::free_gpu_objects() {
    delete m_first;
    delete m_second;
    m_first = m_second = nullptr;
    if (m_framebuffer) glDeleteFramebuffers(1, &m_framebuffer);
    if (m_targetTexture) glDeleteTextures(1, &m_targetTexture);
    m_framebuffer = m_targetTexture = 0;
    m_targetWidth = m_targetHeight = 0;
}

void roOGSLTransitionRenderer::OutputDeviceGoingAway(roOutputDevice& device) {
    if (!m_first) return;
    roXIDOGLContext* context = nullptr;
    if (device.QueryInterface("roXIDOGLContext", reinterpret_cast<void**>(&context)) != 0 || !context) return;
    context->AcquireCurrent();
    free_gpu_objects();
    context->ReleaseCurrent();
    context->Release();
}

bool roOGSLTransitionRenderer::resize_target(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (m_targetTexture && width == m_targetWidth && height == m_targetHeight) return true;
    GLint before = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
    if (!m_targetTexture) glGenTextures(1, &m_targetTexture);
    if (!m_framebuffer) glGenFramebuffers(1, &m_framebuffer);
    glBindTexture(GL_TEXTURE_RECTANGLE, m_targetTexture);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, m_targetTexture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(before));
    m_targetWidth = width;
    m_targetHeight = height;
    return complete;
}

int roOGSLTransitionRenderer::Render(ro_render_plug* inputs, int inCount, ro_render_plug*, int,
                                     ro_render_settings& settings) {
    if (inCount < 2 || !inputs || !inputs[0].buffer || !inputs[1].buffer) return -1;
    const unsigned a = surface_texture(inputs[0].buffer), b = surface_texture(inputs[1].buffer);
    oglContext* current = oglContext::Current();
    if (!m_first) {
        std::ifstream file(roOGLReadPixelSession::ResourcesPath() + "/blur.glsl", std::ios::binary);
        if (!file) return -1;
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        zRecord shaders;
        if (zXML::ParseBuffer(zXML::kAttributes | zXML::kText, &shaders, text.c_str(),
                              static_cast<int>(text.size())) != 0)
            return -1;
        m_first = new roOGLProgram(current);
        m_first->Load(shaders, "vertex", "blur9");
        set_offsets(*m_first);
        m_second = new roOGLProgram(current);
        m_second->Load(shaders, "vertex", "blur9_2nd");
        set_offsets(*m_second);
    }
    const moMediaRecord& first = format_of(inputs[0]);
    const int w = first.Width(), h = first.Height();
    if (!resize_target(w, h)) return -1;
    const float blur = BlurScale(settings), t = settings.progress;

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -10.0f);
    const float quad[4][5] = {{0, 0, -3.6f, -2.4f, 0},
                              {float(w), 0, 3.6f, -2.4f, 0},
                              {float(w), float(h), 3.6f, 2.4f, 0},
                              {0, float(h), -3.6f, 2.4f, 0}};
    auto draw = [&quad] {
        glBegin(GL_QUADS);
        for (const auto& v : quad) {
            glTexCoord2f(v[0], v[1]);
            glVertex3f(v[2], v[3], v[4]);
        }
        glEnd();
    };
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint before = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
    // First pass: A blurred into the off-screen image.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, w, h);
    m_first->SetFloat(current, "maxBlurScale", blur);
    m_first->SetFloat(current, "t", t);
    m_first->SetTexture(current, "samplerA", a, 0, GL_LINEAR);
    draw();
    // Second pass: that image and B on the device's drawable.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(before));
    m_second->SetFloat(current, "maxBlurScale", blur);
    m_second->SetFloat(current, "t", t);
    m_second->SetTexture(current, "samplerB", m_targetTexture, 1, GL_LINEAR);
    m_second->SetTexture(current, "samplerA", b, 0, GL_LINEAR);
    glViewport(0, 0, viewport[2], viewport[3]);
    draw();
    glUseProgramObjectARB(0);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return 0;
}

int roOGLSLFactoryMaker::GetNextDescription(zRecord& out) {
    if (m_described) return -1;
    describe_transition(out, "transition_BlurFade", "roOGLSLFactoryMaker");
    m_described = true;
    return 0;
}

int roOGLSLFactoryMaker::CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*,
                                        zMetricsXI*, zRecord&, bool* handled, zRecord*) {
    if (!is_transition(description, "transition_BlurFade")) return -1;
    out.Append(new roOGSLTransitionRenderer);
    if (handled) *handled = true;
    return 0;
}

// ---- squash ----

roRenderer* roOGLSquashTransitionRenderer::Duplicate() {
    AddRef();
    return this;
}

int roOGLSquashTransitionRenderer::OutputFormat(moMediaRecord& out, int) {
    video_output_format(out);
    return 0;
}

int roOGLSquashTransitionRenderer::ClassID() {
    return static_cast<int>(z4CC("RTSQ"));
}

int roOGLSquashTransitionRenderer::Render(ro_render_plug* inputs, int inCount, ro_render_plug*, int,
                                          ro_render_settings& settings) {
    if (inCount < 2 || !inputs || !inputs[0].buffer || !inputs[1].buffer) return -1;
    const unsigned a = surface_texture(inputs[0].buffer), b = surface_texture(inputs[1].buffer);
    const moMediaRecord& first = format_of(inputs[0]);
    const float w = float(first.Width()), h = float(first.Height()), t = settings.progress;
    const bool blend = (settings.renderFlags & 2) != 0;
    if (blend) glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    if (!m_projectionMade) {
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glGetFloatv(GL_PROJECTION_MATRIX, m_projection);
        m_projectionMade = true;
    } else {
        glLoadMatrixf(m_projection);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_RECTANGLE);
    glColor4f(1, 1, 1, 1);
    const float split = 1.0f - t;
    glBindTexture(GL_TEXTURE_RECTANGLE, a);
    glBegin(GL_QUADS);
    glTexCoord2f(0, h), glVertex2f(0, 1);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(w, 0), glVertex2f(split, 0);
    glTexCoord2f(w, h), glVertex2f(split, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_RECTANGLE, b);
    glBegin(GL_QUADS);
    glTexCoord2f(0, h), glVertex2f(split, 1);
    glTexCoord2f(0, 0), glVertex2f(split, 0);
    glTexCoord2f(w, 0), glVertex2f(1, 0);
    glTexCoord2f(w, h), glVertex2f(1, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (blend) glDisable(GL_BLEND);
    return 0;
}

int roOGLSquashFactoryMaker::GetNextDescription(zRecord& out) {
    if (m_described) return -1;
    describe_transition(out, "transition_Squash", "roOGLSquashFactoryMaker");
    m_described = true;
    return 0;
}

int roOGLSquashFactoryMaker::CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*,
                                            zMetricsXI*, zRecord&, bool* handled, zRecord*) {
    if (!is_transition(description, "transition_Squash")) return -1;
    out.Append(new roOGLSquashTransitionRenderer);
    if (handled) *handled = true;
    return 0;
}
