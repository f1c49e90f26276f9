#include "roOGLProgram.h"

#include "gl/oglContext.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTrace.h"
#include "zXML.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

namespace {

// Component names the shader texts use for the 4:2:2 texel's channels.
const char* const kPlaceholders[][2] = {
    {"QUOR_Y1_COMPONENT", "y"},
    {"QUOR_CR_COMPONENT", "x"},
    {"QUOR_Y0_COMPONENT", "w"},
    {"QUOR_CB_COMPONENT", "z"},
};

void replace_all(std::string& text, const char* what, const char* with) {
    const size_t length = std::char_traits<char>::length(what);
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.replace(at, length, with);
}

std::string info_log(GLhandleARB object) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 0) return std::string();
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetInfoLogARB(object, length, nullptr, log.data());
    return std::string(log.data());
}

} // namespace

roOGLProgram::roOGLProgram(oglContext* context) : m_context(context) {
    oglCurrentScope scope(context);
    if (scope.ok()) m_program = glCreateProgramObjectARB();
}

roOGLProgram::~roOGLProgram() {
    FreeResourcesInContext(m_context);
}

int roOGLProgram::CreateShader(const zRecord& record, const char* name, unsigned type, unsigned* out) {
    if (name == nullptr) return -22;
    const int nameID = zStringID::ID("name");
    if (nameID == 0) return -1;
    const zRecord* element = zXML::LocateTag(record, static_cast<unsigned>(nameID), name);
    if (element == nullptr) return -1;
    std::string source = zXML::GetText(*element, 0);
    if (source.empty()) return -1;
    for (const auto& p : kPlaceholders)
        replace_all(source, p[0], p[1]);
    const GLhandleARB shader = glCreateShaderObjectARB(type);
    if (shader == 0) return -1;
    const GLcharARB* text = source.c_str();
    glShaderSourceARB(shader, 1, &text, nullptr);
    glCompileShaderARB(shader);
    GLint compiled = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (!compiled) {
        zTrace::Default()->TraceNote("Shader \"%s\" failed to compile:\n%s\n", name,
                                     info_log(shader).c_str());
        glDeleteObjectARB(shader);
        return -1;
    }
    *out = shader;
    return 0;
}

int roOGLProgram::Load(const zRecord& record, const char* vertexName, const char* fragmentName) {
    oglCurrentScope scope(m_context);
    if (!scope.ok()) return -1;
    for (unsigned* shader : {&m_vertex, &m_fragment})
        if (*shader != 0) {
            glDeleteObjectARB(*shader);
            *shader = 0;
        }
    int result = CreateShader(record, vertexName, GL_VERTEX_SHADER_ARB, &m_vertex);
    if (result == 0) result = CreateShader(record, fragmentName, GL_FRAGMENT_SHADER_ARB, &m_fragment);
    if (result != 0) return result;
    return AttachAndBind();
}

int roOGLProgram::AttachAndBind() {
    if (m_vertex == 0 || m_fragment == 0 || m_program == 0) return -29;
    oglCurrentScope scope(m_context);
    glAttachObjectARB(m_program, m_vertex);
    glAttachObjectARB(m_program, m_fragment);
    glLinkProgramARB(m_program);
    GLint linked = 0;
    glGetObjectParameterivARB(m_program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if (!linked)
        zTrace::Default()->TraceNote("GLSL program failed to link:\n%s\n", info_log(m_program).c_str());
    return 0;
}

bool roOGLProgram::IsLinked() const {
    if (m_program == 0) return false;
    oglCurrentScope scope(m_context);
    GLint linked = 0;
    glGetObjectParameterivARB(m_program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    return linked != 0;
}

int roOGLProgram::SetTexture(oglContext* context, const char* sampler, unsigned texture, int unit,
                             int filter) {
    oglCurrentScope scope(context);
    if (unit >= 0 && unit <= 2) glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    glUseProgramObjectARB(m_program);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    glUniform1iARB(glGetUniformLocationARB(m_program, sampler), unit);
    return 0;
}

int roOGLProgram::SetFloat(oglContext* context, const char* name, float value) {
    oglCurrentScope scope(context);
    glUseProgramObjectARB(m_program);
    const GLint location = glGetUniformLocationARB(m_program, name);
    if (location >= 0) glUniform1fARB(location, value);
    return 0;
}

void roOGLProgram::TraceSoftwareStateOnFragment(oglContext* context) {
    if (m_warned || context == nullptr) return;
    m_warned = true;
    if (context->Parameter(kOglGPUFragmentProcessing) == 0)
        zTrace::Default()->TraceNote("Fragment program falling back to software\n");
}

void roOGLProgram::FreeResourcesInContext(oglContext* context) {
    if (m_program == 0 && m_vertex == 0 && m_fragment == 0) return;
    oglCurrentScope scope(context);
    if (!scope.ok()) return;
    for (unsigned* object : {&m_program, &m_vertex, &m_fragment})
        if (*object != 0) {
            glDeleteObjectARB(*object);
            *object = 0;
        }
}
