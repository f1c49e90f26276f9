#include "coreimage/ciContext.h"

#include "coreimage/ciKernels.h"
#include "gl/oglContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <map>
#include <sstream>
#include <vector>

namespace {

const char* kVertex = "#version 120\n"
                      "varying vec2 vWorld;\n"
                      "void main() { gl_Position = ftransform(); vWorld = gl_MultiTexCoord0.xy; }\n";

// An image input of a kernel: its texture, its rectangle in the world
// (origin, size; a negative width stands for a constant colour), whether its
// rows run from the top, and the colour of a constant image.
std::string image_helper(const std::string& name) {
    std::ostringstream s;
    s << "uniform sampler2DRect " << name << "_s;\n"
      << "uniform vec4 " << name << "_r;\n"
      << "uniform float " << name << "_f;\n"
      << "uniform vec4 " << name << "_c;\n"
      << "vec4 img_" << name << "(vec2 p) {\n"
      << "  if (" << name << "_r.z < 0.0) return " << name << "_c;\n"
      << "  vec2 q = p - " << name << "_r.xy;\n"
      << "  if (q.x < 0.0 || q.y < 0.0 || q.x >= " << name << "_r.z || q.y >= " << name
      << "_r.w) return vec4(0.0);\n"
      << "  if (" << name << "_f > 0.5) q.y = " << name << "_r.w - q.y;\n"
      << "  return texture2DRect(" << name << "_s, q);\n"
      << "}\n"
      // The same read for a point known to lie in the rectangle, choosing by
      // selection rather than branches, which the software rasteriser runs
      // faster in a loop of reads.
      << "vec4 img_inside_" << name << "(vec2 p) {\n"
      << "  vec2 q = p - " << name << "_r.xy;\n"
      << "  q.y = " << name << "_f > 0.5 ? " << name << "_r.w - q.y : q.y;\n"
      << "  vec4 texel = texture2DRect(" << name << "_s, q);\n"
      << "  return " << name << "_r.z < 0.0 ? " << name << "_c : texel;\n"
      << "}\n";
    return s.str();
}

std::vector<std::string> split(const char* list) {
    std::vector<std::string> out;
    std::string item;
    for (const char* c = list;; ++c) {
        if (*c == ',' || *c == 0) {
            if (!item.empty()) out.push_back(item);
            item.clear();
            if (*c == 0) break;
        } else {
            item += *c;
        }
    }
    return out;
}

GLuint compile(GLenum kind, const std::string& text) {
    GLuint shader = glCreateShader(kind);
    const char* src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

struct Program {
    GLuint program = 0;
    std::vector<std::string> images;
    std::map<std::string, GLint> locations;

    GLint at(const std::string& name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        const GLint l = glGetUniformLocation(program, name.c_str());
        locations[name] = l;
        return l;
    }
};

struct Target {
    GLuint texture = 0, framebuffer = 0;
    int width = 0, height = 0;
    bool busy = false;
    bool precise = false;
};

// What an input became: a texture over a world rectangle, a colour, or nothing.
struct Evaluated {
    unsigned texture = 0;
    ciRect rect;
    bool flipped = false;
    bool color = false;
    float c[4] = {0, 0, 0, 0};
    Target* target = nullptr;
};

constexpr int kMaxUnits = 4;

} // namespace

struct ciContext::Impl {
    std::map<std::string, Program> programs;
    std::vector<Target*> targets;
    GLuint sampler = 0;
    GLuint nearest = 0; // for kernels that read texel centres only

    ~Impl() { clear(); }

    void clear() {
        for (auto& [name, p] : programs)
            if (p.program) glDeleteProgram(p.program);
        programs.clear();
        free_targets();
        if (sampler) glDeleteSamplers(1, &sampler);
        if (nearest) glDeleteSamplers(1, &nearest);
        sampler = nearest = 0;
    }

    void free_targets() {
        for (Target* t : targets) {
            glDeleteFramebuffers(1, &t->framebuffer);
            glDeleteTextures(1, &t->texture);
            delete t;
        }
        targets.clear();
    }

    Program* program_for(const std::string& kernel) {
        auto it = programs.find(kernel);
        if (it != programs.end()) return it->second.program ? &it->second : nullptr;
        Program& p = programs[kernel];
        // "lanczosN": the Lanczos kernel with a window of N source pixels.
        const bool windowed = kernel.compare(0, 7, "lanczos") == 0 && kernel.size() > 7;
        const ciKernelSource* source = ciFindKernel(windowed ? std::string("lanczos") : kernel);
        if (!source) return nullptr;
        p.images = split(source->images);
        std::string text =
            "#version 120\n#extension GL_ARB_texture_rectangle : enable\nvarying vec2 vWorld;\n";
        if (windowed) text += "const int kTaps = " + std::to_string(std::atoi(kernel.c_str() + 7)) + ";\n";
        for (const auto& name : p.images)
            text += image_helper(name);
        text += source->body;
        text += "void main() { gl_FragColor = kernel(vWorld); }\n";
        const GLuint vs = compile(GL_VERTEX_SHADER, kVertex), fs = compile(GL_FRAGMENT_SHADER, text);
        if (vs && fs) {
            p.program = glCreateProgram();
            glAttachShader(p.program, vs);
            glAttachShader(p.program, fs);
            glLinkProgram(p.program);
            GLint ok = 0;
            glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
            if (!ok) {
                glDeleteProgram(p.program);
                p.program = 0;
            }
        }
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return p.program ? &p : nullptr;
    }

    // Half floats keep what a first pass of a separable kernel makes beyond
    // 0..1 (the negative lobes) and its fractions for the second pass.
    Target* acquire(int width, int height, bool precise) {
        for (Target* t : targets)
            if (!t->busy && t->width == width && t->height == height && t->precise == precise) {
                t->busy = true;
                return t;
            }
        auto* t = new Target;
        t->width = width, t->height = height, t->busy = true, t->precise = precise;
        glGenTextures(1, &t->texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, t->texture);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, precise ? GL_RGBA16F : GL_RGBA8, width, height, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glGenFramebuffers(1, &t->framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, t->texture, 0);
        targets.push_back(t);
        // Keep the pool from growing without bound when sizes keep changing.
        if (targets.size() > 16) {
            for (auto it = targets.begin(); it != targets.end(); ++it)
                if (!(*it)->busy) {
                    glDeleteFramebuffers(1, &(*it)->framebuffer);
                    glDeleteTextures(1, &(*it)->texture);
                    delete *it;
                    targets.erase(it);
                    break;
                }
        }
        return t;
    }

    static void release(Evaluated& e) {
        if (e.target) e.target->busy = false;
        e.target = nullptr;
    }

    // Inputs are made whole: kernels that move pixels may read anywhere in them.
    static ciRect input_region(const ciImage& input, const ciRect& region) {
        return input.Extent().IsInfinite() ? region : input.Extent();
    }

    // Whether every read of a Lanczos pass falls on a texel's centre: its
    // source positions do (whole source pixels when the source starts on a
    // whole pixel), and the other coordinate is the fragment's own, which is
    // a pixel centre of the region when the quad covers whole pixels one for
    // one, from a whole pixel of the region.
    static bool reads_centres(const ciImage& node, const ciRect& region, double x, double y, double w,
                              double h, const float* projection, const float* modelview,
                              const GLint* viewport) {
        if (node.Kernel().compare(0, 7, "lanczos") != 0) return false;
        bool wholeSource = false;
        for (const auto& [name, values] : node.Uniforms())
            if (name == "uSource" && !values.empty()) wholeSource = std::floor(values[0]) == values[0];
        if (!wholeSource || std::floor(region.x) != region.x || std::floor(region.y) != region.y)
            return false;
        // Window position of a quad corner through the matrices, which must
        // scale and move only.
        float m[16];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                float v = 0;
                for (int k = 0; k < 4; ++k)
                    v += projection[k * 4 + r] * modelview[c * 4 + k];
                m[c * 4 + r] = v;
            }
        if (m[1] != 0 || m[4] != 0 || m[3] != 0 || m[7] != 0 || m[15] != 1) return false;
        const double left = viewport[0] + (double(m[0]) * x + m[12] + 1) * 0.5 * viewport[2];
        const double bottom = viewport[1] + (double(m[5]) * y + m[13] + 1) * 0.5 * viewport[3];
        const double width = double(m[0]) * w * 0.5 * viewport[2],
                     height = double(m[5]) * h * 0.5 * viewport[3];
        return width == region.w && height == region.h && std::floor(left) == left &&
               std::floor(bottom) == bottom;
    }

    bool evaluate(const ciImageRef& image, const ciRect& region, Evaluated& out) {
        out = Evaluated{};
        if (!image) return true;
        switch (image->GetKind()) {
        case ciImage::kTexture:
            out.texture = image->Texture();
            out.rect = image->Extent();
            out.flipped = image->Flipped();
            return true;
        case ciImage::kColor:
            out.color = true;
            for (int i = 0; i < 4; ++i)
                out.c[i] = image->Color()[i];
            return true;
        case ciImage::kKernel:
            break;
        }
        const ciRect r = image->Extent().Intersect(region).Integral();
        if (r.IsEmpty() || r.IsInfinite()) return true;
        // A first Lanczos pass keeps its ringing and fractions for the second;
        // the second, brought into range, is a picture like any other.
        bool precise = image->Kernel().compare(0, 7, "lanczos") == 0;
        for (const auto& [name, values] : image->Uniforms())
            if (name == "uClamp" && !values.empty() && values[0] > 0.5f) precise = false;
        Target* t = acquire(int(r.w), int(r.h), precise);
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
        glViewport(0, 0, t->width, t->height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const bool ok = run(*image, r, -1, -1, 2, 2);
        glPopAttrib();
        out.texture = t->texture;
        out.rect = r;
        out.target = t;
        return ok;
    }

    // Runs a kernel over the world rectangle 'region', drawn as the quad
    // (x, y, w, h) in the current matrices and framebuffer.
    bool run(const ciImage& node, const ciRect& region, double x, double y, double w, double h) {
        Program* p = program_for(node.Kernel());
        if (!p) return false;
        std::vector<Evaluated> inputs(p->images.size());
        bool ok = true;
        GLint framebuffer = 0, viewport[4];
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        float projection[16], modelview[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        for (size_t i = 0; i < p->images.size(); ++i) {
            for (const auto& [key, ref] : node.Images())
                if (key == p->images[i] && ref)
                    ok = evaluate(ref, input_region(*ref, region), inputs[i]) && ok;
        }
        // Back to this pass's target after the inputs drew into theirs.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview);
        glUseProgram(p->program);
        for (const auto& [name, values] : node.Uniforms()) {
            const GLint l = p->at(name);
            if (l < 0) continue;
            switch (values.size()) {
            case 1:
                glUniform1f(l, values[0]);
                break;
            case 2:
                glUniform2f(l, values[0], values[1]);
                break;
            case 3:
                glUniform3f(l, values[0], values[1], values[2]);
                break;
            case 4:
                glUniform4f(l, values[0], values[1], values[2], values[3]);
                break;
            default:
                break;
            }
        }
        const ciRect& e = node.Extent();
        if (GLint l = p->at("uExtent"); l >= 0)
            glUniform4f(l, float(e.IsInfinite() ? region.x : e.x), float(e.IsInfinite() ? region.y : e.y),
                        float(e.IsInfinite() ? region.w : e.w), float(e.IsInfinite() ? region.h : e.h));
        const bool centres = reads_centres(node, region, x, y, w, h, projection, modelview, viewport);
        for (size_t i = 0; i < inputs.size() && i < kMaxUnits; ++i) {
            const Evaluated& in = inputs[i];
            const std::string& name = p->images[i];
            glActiveTexture(GL_TEXTURE0 + GLenum(i));
            glBindTexture(GL_TEXTURE_RECTANGLE, in.texture);
            // At a texel's centre the linear filter gives that texel alone.
            const bool whole = centres && in.texture && std::floor(in.rect.x) == in.rect.x &&
                               std::floor(in.rect.y) == in.rect.y;
            glBindSampler(GLuint(i), whole && nearest ? nearest : sampler);
            glUniform1i(p->at(name + "_s"), GLint(i));
            glUniform4f(p->at(name + "_r"), float(in.rect.x), float(in.rect.y),
                        in.color ? -1.0f : float(in.texture ? in.rect.w : 0), float(in.rect.h));
            glUniform1f(p->at(name + "_f"), in.flipped ? 1.0f : 0.0f);
            glUniform4f(p->at(name + "_c"), in.c[0], in.c[1], in.c[2], in.c[3]);
        }
        glBegin(GL_QUADS);
        glTexCoord2d(region.x, region.y), glVertex2d(x, y);
        glTexCoord2d(region.x + region.w, region.y), glVertex2d(x + w, y);
        glTexCoord2d(region.x + region.w, region.y + region.h), glVertex2d(x + w, y + h);
        glTexCoord2d(region.x, region.y + region.h), glVertex2d(x, y + h);
        glEnd();
        for (auto& in : inputs)
            release(in);
        return ok;
    }
};

std::unique_ptr<ciContext> ciContext::Create(oglContext* context, const oglPixelFormat*) {
    if (!context) return nullptr;
    oglCurrentScope scope(context);
    if (!scope.ok()) return nullptr;
    std::unique_ptr<ciContext> c(new ciContext);
    c->m_context = context;
    c->m_impl = std::make_unique<Impl>();
    glGenSamplers(1, &c->m_impl->sampler);
    glSamplerParameteri(c->m_impl->sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(c->m_impl->sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(c->m_impl->sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(c->m_impl->sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenSamplers(1, &c->m_impl->nearest);
    glSamplerParameteri(c->m_impl->nearest, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(c->m_impl->nearest, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(c->m_impl->nearest, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(c->m_impl->nearest, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Every kernel must compile here, so a broken one is found at once.
    if (!c->m_impl->program_for("copy")) return nullptr;
    return c;
}

ciContext::~ciContext() {
    // Objects are shared by every context: any current one will do, which
    // spares making current a context its owner may have destroyed already.
    if (oglContext::Current()) {
        m_impl.reset();
        return;
    }
    oglCurrentScope scope(m_context);
    m_impl.reset();
}

void ciContext::ClearCaches() {
    m_impl->free_targets();
}

bool ciContext::DrawImage(const ciImageRef& image, double x, double y, const ciRect& from) {
    if (!image || from.IsEmpty() || from.IsInfinite()) return false;
    // Everything the passes change, put back at the end.
    GLint program = 0, drawFramebuffer = 0, readFramebuffer = 0, active = 0, matrixMode = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    GLint textures[kMaxUnits], samplers[kMaxUnits];
    for (int i = 0; i < kMaxUnits; ++i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &textures[i]);
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[i]);
    }
    glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    // Only the part of 'from' the image covers is drawn.
    const ciRect part = image->Extent().Intersect(from);
    bool ok = true;
    if (!part.IsEmpty()) {
        const double px = x + (part.x - from.x), py = y + (part.y - from.y);
        if (image->GetKind() == ciImage::kKernel) {
            ok = m_impl->run(*image, part, px, py, part.w, part.h);
        } else {
            // Plain textures and colours go through the copy kernel.
            const ciImageRef copy = ciImage::WithKernel("copy", image->Extent(), {}, {{"inputImage", image}});
            ok = m_impl->run(*copy, part, px, py, part.w, part.h);
        }
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    for (int i = 0; i < kMaxUnits; ++i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(textures[i]));
        glBindSampler(GLuint(i), static_cast<GLuint>(samplers[i]));
    }
    glActiveTexture(static_cast<GLenum>(active));
    glMatrixMode(static_cast<GLenum>(matrixMode));
    glUseProgram(static_cast<GLuint>(program));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    return ok;
}
