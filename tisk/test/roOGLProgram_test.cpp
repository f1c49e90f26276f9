#include "gl/oglContext.h"
#include "roOGLProgram.h"
#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace {

const char* const kShaders = R"(<shaders>
<shader name="pass.vs">void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }</shader>
<shader name="swizzle.fs">uniform sampler2DRect picture; uniform float gain;
void main() {
  vec4 t = texture2DRect(picture, gl_TexCoord[0].st);
  gl_FragColor = vec4(t.QUOR_CB_COMPONENT * gain, t.QUOR_Y0_COMPONENT, t.QUOR_CR_COMPONENT, 1.0);
}</shader>
<shader name="broken.fs">void main() { gl_FragColor = vec4(undeclared_thing, 1.0); }</shader>
<shader name="empty.fs"></shader>
</shaders>)";

class ProgramRig {
public:
    ProgramRig() {
        zXML::ParseBuffer(zXML::kAttributes | zXML::kText, &record, kShaders);
        format = oglPixelFormat::Choose({});
        context = oglContext::Create(format, nullptr);
        pbuffer = oglPbuffer::Create(4, 1, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
        context->SetPbuffer(pbuffer, 0);
    }
    ~ProgramRig() {
        oglPbuffer::Destroy(pbuffer);
        oglContext::Destroy(context);
        oglPixelFormat::Destroy(format);
    }
    zRecord record;
    oglPixelFormat* format;
    oglContext* context;
    oglPbuffer* pbuffer;
};

class TraceCapture {
public:
    TraceCapture() : m_stream(256) { m_saved = zTrace::Default()->set_stream(&m_stream); }
    ~TraceCapture() { zTrace::Default()->set_stream(m_saved); }
    std::string Text() {
        zBuffer buffer;
        m_stream.Seek(0, 0);
        m_stream.ReadAll(&buffer);
        return std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetSize());
    }

private:
    zMemoryStream m_stream;
    zStream* m_saved;
};

TEST(TiskOGLProgram, PlaceholdersBecomeTheComponentsTheProgramDrawsWith) {
    ProgramRig rig;
    roOGLProgram program(rig.context);
    ASSERT_EQ(program.Load(rig.record, "pass.vs", "swizzle.fs"), 0);
    ASSERT_TRUE(program.IsLinked());
    oglCurrentScope scope(rig.context);
    unsigned texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    // One BGRA texel: B 0x40, G 0x80, R 0x20, A 0xFF, so x (R) 0x20, z (B) 0x40, w (A) 0xFF.
    const uint32_t texels[4] = {0xFF208040u, 0xFF208040u, 0xFF208040u, 0xFF208040u};
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, 4, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
    EXPECT_EQ(program.SetTexture(rig.context, "picture", texture, 0, GL_NEAREST), 0);
    EXPECT_EQ(program.SetFloat(rig.context, "gain", 2.0f), 0);
    glViewport(0, 0, 4, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 4, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(4, 0), glVertex2f(4, 0);
    glTexCoord2f(4, 1), glVertex2f(4, 1);
    glTexCoord2f(0, 1), glVertex2f(0, 1);
    glEnd();
    glUseProgramObjectARB(0);
    uint32_t out[4] = {};
    glReadPixels(0, 0, 4, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
    for (uint32_t p : out) {
        EXPECT_EQ((p >> 16) & 255, 0x80u) << std::hex << p << ": red is z (blue 0x40) doubled";
        EXPECT_EQ((p >> 8) & 255, 0xFFu) << std::hex << p << ": green is w (alpha)";
        EXPECT_EQ(p & 255, 0x20u) << std::hex << p << ": blue is x (red)";
    }
    glDeleteTextures(1, &texture);
}

TEST(TiskOGLProgram, ShadersThatCannotBeMadeLeaveTheProgramUnlinked) {
    struct Case {
        const char* vertex;
        const char* fragment;
        int load;
        const char* trace; // expected in the trace log, or null for nothing
    };
    const Case cases[] = {
        {"pass.vs", "missing.fs", -1, nullptr},
        {"pass.vs", "empty.fs", -1, nullptr},
        {"pass.vs", nullptr, -22, nullptr},
        {"pass.vs", "broken.fs", -1, "undeclared_thing"},
    };
    ProgramRig rig;
    for (const Case& c : cases) {
        TraceCapture trace;
        roOGLProgram program(rig.context);
        EXPECT_EQ(program.Load(rig.record, c.vertex, c.fragment), c.load) << c.fragment;
        EXPECT_FALSE(program.IsLinked()) << c.fragment;
        EXPECT_EQ(program.AttachAndBind(), -29) << c.fragment;
        const std::string text = trace.Text();
        if (c.trace == nullptr) {
            EXPECT_EQ(text, "") << c.fragment;
        } else {
            EXPECT_NE(text.find("failed to compile"), std::string::npos) << text;
            EXPECT_NE(text.find(c.trace), std::string::npos)
                << "the compiler's log names the fault: " << text;
        }
    }
}

TEST(TiskOGLProgram, SamplersAndUniformsOutsideTheUsualRangeLeaveStateAlone) {
    ProgramRig rig;
    roOGLProgram program(rig.context);
    ASSERT_EQ(program.Load(rig.record, "pass.vs", "swizzle.fs"), 0);
    oglCurrentScope scope(rig.context);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_EQ(program.SetTexture(rig.context, "picture", 0, 3, GL_LINEAR), 0);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE1_ARB) << "unit 3 binds on the unit that was active";
    GLint sampler = -1;
    glGetUniformivARB(program.Program(), glGetUniformLocationARB(program.Program(), "picture"), &sampler);
    EXPECT_EQ(sampler, 3);
    EXPECT_EQ(program.SetFloat(rig.context, "not_a_uniform", 5.0f), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glUseProgramObjectARB(0);
}

TEST(TiskOGLProgram, TheSoftwareFragmentNoteIsNeverWrittenOnADeviceThatRunsIt) {
    ProgramRig rig;
    TraceCapture trace;
    roOGLProgram program(rig.context);
    program.TraceSoftwareStateOnFragment(rig.context);
    program.TraceSoftwareStateOnFragment(rig.context);
    EXPECT_EQ(rig.context->Parameter(kOglGPUFragmentProcessing), 1);
    EXPECT_EQ(trace.Text().find("falling back"), std::string::npos);
}

} // namespace
