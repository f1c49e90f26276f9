#include "soOGL.h"

#include "soOGLTextureManager.h"
#include "soObjectSettings.h"
#include "soScene.h"
#include "zRecord.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

constexpr float kDegrees = 57.2957763671875f;
constexpr unsigned kRespectAspect = z4CC("roAR");

void perspective(double fovy, double aspect, double zNear, double zFar) {
    const double h = std::tan(fovy * M_PI / 360.0) * zNear;
    const double w = h * aspect;
    glFrustum(-w, w, -h, h, zNear, zFar);
}

void look_at(float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy, float uz) {
    float f[3] = {cx - ex, cy - ey, cz - ez};
    const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (fl == 0.0f) return;
    for (float& c : f)
        c /= fl;
    float s[3] = {f[1] * uz - f[2] * uy, f[2] * ux - f[0] * uz, f[0] * uy - f[1] * ux};
    const float sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (sl == 0.0f) return;
    for (float& c : s)
        c /= sl;
    const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    glTranslatef(-ex, -ey, -ez);
}

bool in_place(const so_vectors& v, const zRecord* record) {
    if (v.x != 0 || v.y != 0 || v.z != 0 || v.pitch != 0 || v.heading != 0 || v.bank != 0 || v.scaleX != 1 ||
        v.scaleY != 1 || v.scaleZ != 1)
        return false;
    if (!record) return true;
    if (record->AsInt32(kSoBorderDecor, 0) != 0) return false;
    return !record->ExistsID(kRespectAspect) || record->AsInt32(kRespectAspect, 1) != 0;
}

void colour_all(float opacity) {
    glColor4f(opacity, opacity, opacity, opacity);
}

// The window position of the point (x, y, z) through the model-view and projection matrices and
// the viewport; false when it lies at or behind the eye. The point's coordinates are multiplied
// in their own precision.
template <class T>
bool window_point(const float mv[16], const float pr[16], const GLint vp[4], T x, T y, T z, double& wx,
                  double& wy) {
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = mv[r] * x + mv[4 + r] * y + mv[8 + r] * z + mv[12 + r];
    for (int r = 0; r < 4; ++r)
        clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    if (!(clip[3] > 1e-6)) return false;
    wx = vp[0] + (clip[0] / clip[3] + 1.0) * vp[2] / 2.0;
    wy = vp[1] + (clip[1] / clip[3] + 1.0) * vp[3] / 2.0;
    return true;
}

// The window pixels (x, y, width, height) that the texels (x, y, width, height)
// of the surface's texture can reach with the current matrices and viewport,
// margin for filtering included; false unless the surface lies flat in the
// window with its texture's rows and columns along the window's.
bool window_box_of_texels(const so_surface& surface, const int texels[4], int box[4]) {
    if (!surface.interleaved || !surface.textureCoords || surface.vertexCount < 3) return false;
    float mv[16], pr[16];
    GLint vp[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    struct Point {
        double x, y, u, v;
    };
    std::vector<Point> points;
    for (int i = 0; i < surface.vertexCount; ++i) {
        const float* f = surface.interleaved + static_cast<size_t>(i) * so_surface::kInterleavedFloats;
        double x = 0, y = 0;
        if (!window_point(mv, pr, vp, f[0], f[1], f[2], x, y)) return false;
        points.push_back({x, y, f[6], f[7]});
    }
    const Point* uLow = &points[0];
    const Point* uHigh = &points[0];
    const Point* vLow = &points[0];
    const Point* vHigh = &points[0];
    for (const Point& p : points) {
        if (p.u < uLow->u) uLow = &p;
        if (p.u > uHigh->u) uHigh = &p;
        if (p.v < vLow->v) vLow = &p;
        if (p.v > vHigh->v) vHigh = &p;
    }
    const double du = uHigh->u - uLow->u, dv = vHigh->v - vLow->v;
    if (du < 1e-3 || dv < 1e-3) return false;
    auto x_at = [&](double u) { return uLow->x + (u - uLow->u) / du * (uHigh->x - uLow->x); };
    auto y_at = [&](double v) { return vLow->y + (v - vLow->v) / dv * (vHigh->y - vLow->y); };
    for (const Point& p : points)
        if (std::fabs(x_at(p.u) - p.x) > 0.05 || std::fabs(y_at(p.v) - p.y) > 0.05) return false;
    // A window pixel samples the texels within one of its texel position.
    const double mx = std::fabs(uHigh->x - uLow->x) / du + 1.0, my = std::fabs(vHigh->y - vLow->y) / dv + 1.0;
    const double x0 = x_at(texels[0]), x1 = x_at(static_cast<double>(texels[0]) + texels[2]);
    const double y0 = y_at(texels[1]), y1 = y_at(static_cast<double>(texels[1]) + texels[3]);
    const double left = std::floor(std::min(x0, x1) - mx), right = std::ceil(std::max(x0, x1) + mx);
    const double bottom = std::floor(std::min(y0, y1) - my), top = std::ceil(std::max(y0, y1) + my);
    // Kept inside the viewport, where nothing is drawn past anyway.
    const double l = std::max(left, static_cast<double>(vp[0])),
                 b = std::max(bottom, static_cast<double>(vp[1]));
    const double r = std::min(right, static_cast<double>(vp[0]) + vp[2]);
    const double t = std::min(top, static_cast<double>(vp[1]) + vp[3]);
    box[0] = static_cast<int>(l);
    box[1] = static_cast<int>(b);
    box[2] = r > l ? static_cast<int>(r - l) : 0;
    box[3] = t > b ? static_cast<int>(t - b) : 0;
    return true;
}

// The window pixels (x, y, width, height) whose whole extent maps inside the coordinates
// (u0, v0)-(u1, v1) of the surface's coordinate pairs at `slot` (6 the picture's, 8 the second
// unit's), with the current matrices and viewport; false unless the surface lies flat in the
// window with those coordinates' rows and columns along the window's, or when no pixel is inside.
bool window_box_inside(const so_surface& surface, int slot, double u0, double v0, double u1, double v1,
                       int box[4]) {
    if (!surface.interleaved || surface.vertexCount < 3) return false;
    float mv[16], pr[16];
    GLint vp[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    struct Point {
        double x, y, u, v;
    };
    std::vector<Point> points;
    for (int i = 0; i < surface.vertexCount; ++i) {
        const float* f = surface.interleaved + static_cast<size_t>(i) * so_surface::kInterleavedFloats;
        double eye[4], clip[4];
        for (int r = 0; r < 4; ++r)
            eye[r] = mv[r] * f[0] + mv[4 + r] * f[1] + mv[8 + r] * f[2] + mv[12 + r];
        for (int r = 0; r < 4; ++r)
            clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
        if (!(clip[3] > 1e-6)) return false;
        points.push_back({vp[0] + (clip[0] / clip[3] + 1.0) * vp[2] / 2.0,
                          vp[1] + (clip[1] / clip[3] + 1.0) * vp[3] / 2.0, f[slot], f[slot + 1]});
    }
    const Point* uLow = &points[0];
    const Point* uHigh = &points[0];
    const Point* vLow = &points[0];
    const Point* vHigh = &points[0];
    for (const Point& p : points) {
        if (p.u < uLow->u) uLow = &p;
        if (p.u > uHigh->u) uHigh = &p;
        if (p.v < vLow->v) vLow = &p;
        if (p.v > vHigh->v) vHigh = &p;
    }
    const double du = uHigh->u - uLow->u, dv = vHigh->v - vLow->v;
    if (du < 1e-3 || dv < 1e-3) return false;
    auto x_at = [&](double u) { return uLow->x + (u - uLow->u) / du * (uHigh->x - uLow->x); };
    auto y_at = [&](double v) { return vLow->y + (v - vLow->v) / dv * (vHigh->y - vLow->y); };
    for (const Point& p : points)
        if (std::fabs(x_at(p.u) - p.x) > 0.05 || std::fabs(y_at(p.v) - p.y) > 0.05) return false;
    const double xa = x_at(u0), xb = x_at(u1), ya = y_at(v0), yb = y_at(v1);
    // Whole pixels only, kept inside the viewport.
    const double left = std::max(std::ceil(std::min(xa, xb)), static_cast<double>(vp[0]));
    const double right = std::min(std::floor(std::max(xa, xb)), static_cast<double>(vp[0]) + vp[2]);
    const double bottom = std::max(std::ceil(std::min(ya, yb)), static_cast<double>(vp[1]));
    const double top = std::min(std::floor(std::max(ya, yb)), static_cast<double>(vp[1]) + vp[3]);
    if (right <= left || top <= bottom) return false;
    box[0] = static_cast<int>(left);
    box[1] = static_cast<int>(bottom);
    box[2] = static_cast<int>(right - left);
    box[3] = static_cast<int>(top - bottom);
    return true;
}

// The box a and the scissor box that was set (when it was enabled): their overlap, which may be empty.
void clip_box(const int a[4], bool scissored, const GLint before[4], int out[4]) {
    int l = a[0], b = a[1], r = a[0] + a[2], t = a[1] + a[3];
    if (scissored) {
        l = std::max(l, before[0]), b = std::max(b, before[1]);
        r = std::min(r, before[0] + before[2]), t = std::min(t, before[1] + before[3]);
    }
    out[0] = l, out[1] = b, out[2] = std::max(0, r - l), out[3] = std::max(0, t - b);
}

// How the surface, with the current matrices and viewport, lays its texture of width
// by height texels over the viewport: two triangles on the corners, each window corner
// within less than half a pixel of its texture coordinate (rows as they come, or turned
// over), nothing clipped. Every pixel then shows the texel whose centre is nearest.
enum class texel_layout { none, rows, turned };

texel_layout layout_of_texels(const so_surface& surface, int width, int height) {
    constexpr double kNear = 0.45;
    if (!surface.interleaved || !surface.textureCoords || surface.vertexCount != 6 || width <= 0 ||
        height <= 0)
        return texel_layout::none;
    float mv[16], pr[16];
    GLint vp[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[0] != 0 || vp[1] != 0 || vp[2] != width || vp[3] != height) return texel_layout::none;
    int corners[6];
    bool rows = true, turned = true;
    for (int i = 0; i < 6; ++i) {
        const float* f = surface.interleaved + static_cast<size_t>(i) * so_surface::kInterleavedFloats;
        double eye[4], clip[4];
        for (int r = 0; r < 4; ++r)
            eye[r] = mv[r] * f[0] + mv[4 + r] * f[1] + mv[8 + r] * f[2] + mv[12 + r];
        for (int r = 0; r < 4; ++r)
            clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
        if (!(clip[3] > 1e-6) || clip[2] < -clip[3] || clip[2] > clip[3]) return texel_layout::none;
        const double x = (clip[0] / clip[3] + 1.0) * width / 2.0,
                     y = (clip[1] / clip[3] + 1.0) * height / 2.0;
        const double u = f[6], v = f[7];
        const bool left = u == 0.0, right = u == width, bottom = v == 0.0, top = v == height;
        if (left == right || bottom == top || std::fabs(x - u) >= kNear) return texel_layout::none;
        rows = rows && std::fabs(y - v) < kNear;
        turned = turned && std::fabs(y - (height - v)) < kNear;
        corners[i] = (right ? 1 : 0) | (top ? 2 : 0);
    }
    if (!rows && !turned) return texel_layout::none;
    // Each triangle holds three corners; they cover the rectangle when the corners they
    // leave out face each other across it.
    int missing[2];
    for (int t = 0; t < 2; ++t) {
        int seen = 0;
        for (int k = 0; k < 3; ++k)
            seen |= 1 << corners[t * 3 + k];
        if (__builtin_popcount(static_cast<unsigned>(seen)) != 3) return texel_layout::none;
        missing[t] = __builtin_ctz(static_cast<unsigned>(~seen & 0xF));
    }
    if ((missing[0] ^ missing[1]) != 3) return texel_layout::none;
    return rows ? texel_layout::rows : texel_layout::turned;
}

// Copies a texture that fills the bound framebuffer texel for pixel into it, when
// nothing of the fixed pipeline would change its texels on the way (the caller
// knows the blending leaves them as they are). False, with nothing written, when it cannot.
bool copy_into_framebuffer(unsigned name, unsigned target, int width, int height, texel_layout layout) {
    if (name == 0 || target != GL_TEXTURE_RECTANGLE || layout == texel_layout::none) return false;
    for (GLenum cap : {GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_COLOR_LOGIC_OP, GL_LIGHTING, GL_FOG, GL_DEPTH_TEST,
                       GL_STENCIL_TEST, GL_FRAGMENT_PROGRAM_ARB, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
        if (glIsEnabled(cap)) return false;
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    GLint program = 0, framebuffer = 0, drawBuffer = 0, envMode = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    if (!mask[0] || !mask[1] || !mask[2] || !mask[3] || program != 0 || framebuffer == 0 ||
        drawBuffer != GL_COLOR_ATTACHMENT0 || envMode != GL_MODULATE)
        return false;
    GLint type = 0, destination = 0, level = -1;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_TEXTURE) return false;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &destination);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
    // A target of another kind than a rectangle texture makes the copy fail, and it is drawn.
    if (level != 0 || destination <= 0) return false;
    // Both of fixed RGBA8 storage, as pbuffers are, so that the copy moves the bytes as they
    // lie; pictures uploaded from memory are stored in the device's own order and are drawn.
    auto storage_of = [](GLuint texture, GLint& w, GLint& h) {
        GLint immutable = 0, format = 0;
        glGetTextureParameteriv(texture, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &w);
        glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &h);
        return immutable != 0 && format == GL_RGBA8;
    };
    GLint sw = 0, sh = 0, dw = 0, dh = 0;
    if (!storage_of(name, sw, sh) || !storage_of(static_cast<GLuint>(destination), dw, dh) || sw < width ||
        sh < height || dw < width || dh < height)
        return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    if (layout == texel_layout::rows) {
        glCopyImageSubData(name, target, 0, 0, 0, 0, static_cast<GLuint>(destination), GL_TEXTURE_RECTANGLE,
                           0, 0, 0, 0, width, height, 1);
    } else {
        // Row by row: a copy cannot turn the picture over, and a blit that does is drawn.
        for (int y = 0; y < height; ++y)
            glCopyImageSubData(name, target, 0, 0, y, 0, static_cast<GLuint>(destination),
                               GL_TEXTURE_RECTANGLE, 0, 0, height - 1 - y, 0, width, 1, 1);
    }
    return glGetError() == GL_NO_ERROR;
}

} // namespace

namespace soOGLUtils {

void VectorsToOGL(so_vectors& v) {
    v.z = -v.z;
    v.pitch = -v.pitch * kDegrees;
    v.heading = -v.heading * kDegrees;
    v.bank = -v.bank * kDegrees;
}

bool CopyWholeTexture(unsigned name, unsigned target, int width, int height, bool turned) {
    return copy_into_framebuffer(name, target, width, height,
                                 turned ? texel_layout::turned : texel_layout::rows);
}

void TransformTo(const so_vectors& v) {
    glTranslatef(v.x, v.y, v.z);
    glRotatef(v.bank, 0, 0, 1);
    glRotatef(v.heading, 0, 1, 0);
    glRotatef(v.pitch, 1, 0, 0);
    glTranslatef(v.pivotX, v.pivotY, -v.pivotZ);
    glScalef(v.scaleX, v.scaleY, v.scaleZ);
}

} // namespace soOGLUtils

// Objects

soOGLObject::soOGLObject(soObject* wrapped, soOGLTextureManager* textures, const soObjectManager* manager)
    : soDrawableObject(wrapped), m_textures(textures), m_manager(manager) {}

void soOGLObject::Draw(const so_drawing_state& state) {
    if (!state.functions) return;
    void* found = nullptr;
    if (state.functions->QueryInterface("soXIOGLDrawingFunctions", &found) != 0 || !found) return;
    auto* functions = static_cast<soXIOGLDrawingFunctions*>(static_cast<xIUnknown*>(found));
    const float opacity = state.opacity;
    for (int k = 0; k < SurfaceCount(); ++k) {
        so_surface* surface = SurfaceAt(k);
        if (!surface || !surface->interleaved) continue;
        if (std::string_view(surface->name) == "One" &&
            !(m_textures && m_textures->HasTexture(*surface, state.data)))
            continue;
        so_alpha_type alpha = so_alpha_opaque;
        int w = 0, h = 0;
        float cx = 1.0f, cy = 1.0f;
        bool blend = false;
        GLenum src = GL_ONE, dst = GL_ONE_MINUS_SRC_ALPHA;
        const bool textured =
            m_textures && m_textures->BindTexture(*surface, state.data, &alpha, &w, &h, &cx, &cy);
        bool placed = true;
        if (textured) {
            placed = in_place(state.vectors, state.record);
            // A picture opaque at every texel, at full opacity, blends to its own colours (straight
            // or premultiplied): it is drawn as the opaque picture it is, without reading the
            // target. Not where a matte or the edge mask may come in, which blends by the alpha.
            const bool mayDecorate = state.record && !placed && (!m_manager || m_manager->Multitexturing());
            if ((alpha == so_alpha_straight || alpha == so_alpha_premultiplied) && opacity == 1.0f &&
                !mayDecorate && m_textures->OpaqueTexels(state.data))
                alpha = so_alpha_opaque;
            if (alpha == so_alpha_straight) {
                glColor4f(1, 1, 1, opacity);
                blend = true;
                src = GL_SRC_ALPHA;
            } else if (alpha == so_alpha_premultiplied || opacity < 1.0f) {
                alpha = so_alpha_premultiplied;
                colour_all(opacity);
                blend = true;
            } else {
                colour_all(opacity);
            }
            update_texture_coordinates(state, *surface, static_cast<float>(w), static_cast<float>(h), cx, cy,
                                       false, !placed);
        } else {
            glDisable(GL_TEXTURE_RECTANGLE);
            glDisable(GL_TEXTURE_2D);
            glColor4f(surface->diffuse[0], surface->diffuse[1], surface->diffuse[2], opacity);
            if (opacity < 1.0f) {
                blend = true;
                dst = GL_ONE;
            }
        }
        // A picture that fills the target texel for pixel (to within less than half a pixel),
        // where blending would leave its
        // texels as they are (opaque, or premultiplied over transparent black), is copied:
        // drawing it would sample every texel and blend every pixel.
        const bool fresh = m_textures && m_textures->TargetFresh();
        if (m_textures) m_textures->SetTargetFresh(false);
        if (textured && placed && !state.tile && opacity == 1.0f &&
            (alpha == so_alpha_opaque || (alpha == so_alpha_premultiplied && fresh))) {
            const soOGLTextureManager::_opengl_texture* entry = m_textures->find_texture(state.data);
            if (entry &&
                copy_into_framebuffer(entry->name, entry->target, w, h, layout_of_texels(*surface, w, h))) {
                glDisable(entry->target);
                continue;
            }
        }
        if (blend) {
            glEnable(GL_BLEND);
            glBlendFunc(src, dst);
        }
        glPushMatrix();
        bool decorated = false, edgeMask = false;
        // Mattes and the edge mask come through the second texture unit.
        const bool multitexturing = !m_manager || m_manager->Multitexturing();
        if (state.record && !placed && multitexturing)
            decorated = set_border_decor(*surface, state, functions, alpha, blend, &edgeMask);
        if (textured) {
            glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        // A premultiplied picture that holds nothing outside a rectangle (a title's band) is
        // drawn only there: every texel outside is 0 and would leave the target as it is.
        bool scissored = false;
        GLboolean scissorBefore = GL_FALSE;
        GLint boxBefore[4] = {};
        int content[4] = {}, box[4] = {};
        if (textured && !decorated && !state.tile && m_textures &&
            m_textures->ContentOf(state.data, content) && window_box_of_texels(*surface, content, box)) {
            scissorBefore = glIsEnabled(GL_SCISSOR_TEST);
            glGetIntegerv(GL_SCISSOR_BOX, boxBefore);
            if (scissorBefore) {
                const int l = std::max(box[0], boxBefore[0]), b = std::max(box[1], boxBefore[1]);
                const int r = std::min(box[0] + box[2], boxBefore[0] + boxBefore[2]);
                const int t = std::min(box[1] + box[3], boxBefore[1] + boxBefore[3]);
                box[0] = l, box[1] = b, box[2] = std::max(0, r - l), box[3] = std::max(0, t - b);
            }
            glEnable(GL_SCISSOR_TEST);
            glScissor(box[0], box[1], box[2], box[3]);
            scissored = true;
        }
        const float* base = surface->interleaved;
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 40, base);
        glNormalPointer(GL_FLOAT, 40, base + 3);
        if (surface->textureCoords) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 40, base + 6);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        // The edge mask is 1 inside its border texels, and a picture whose every texel is opaque,
        // drawn at full opacity through it there, blends to its own colours whatever its alpha
        // type: those pixels are drawn without the mask and without blending, and only the band
        // along the edges through the mask.
        int inside[4] = {};
        const int maskW = soOGLTextureManager::kMaskWidth, maskH = soOGLTextureManager::kMaskHeight;
        if (decorated && edgeMask && textured && opacity == 1.0f && !state.tile &&
            m_textures->OpaqueTexels(state.data) &&
            window_box_inside(*surface, 8, 2.5, 2.5, maskW - 2.5, maskH - 2.5, inside)) {
            const GLboolean scissorWas = glIsEnabled(GL_SCISSOR_TEST);
            GLint boxWas[4] = {};
            glGetIntegerv(GL_SCISSOR_BOX, boxWas);
            GLint vp[4];
            glGetIntegerv(GL_VIEWPORT, vp);
            glEnable(GL_SCISSOR_TEST);
            int b[4];
            clip_box(inside, scissorWas, boxWas, b);
            if (b[2] > 0 && b[3] > 0) {
                glActiveTexture(GL_TEXTURE1);
                glDisable(GL_TEXTURE_RECTANGLE);
                glActiveTexture(GL_TEXTURE0);
                glDisable(GL_BLEND);
                glScissor(b[0], b[1], b[2], b[3]);
                glDrawArrays(GL_TRIANGLES, 0, surface->vertexCount);
                glActiveTexture(GL_TEXTURE1);
                glEnable(GL_TEXTURE_RECTANGLE);
                glActiveTexture(GL_TEXTURE0);
                glEnable(GL_BLEND);
            }
            const int x0 = inside[0], x1 = inside[0] + inside[2], y0 = inside[1], y1 = inside[1] + inside[3];
            const int vx1 = vp[0] + vp[2], vy1 = vp[1] + vp[3];
            const int bands[4][4] = {{vp[0], vp[1], x0 - vp[0], vp[3]},
                                     {x1, vp[1], vx1 - x1, vp[3]},
                                     {x0, vp[1], x1 - x0, y0 - vp[1]},
                                     {x0, y1, x1 - x0, vy1 - y1}};
            for (const auto& band : bands) {
                clip_box(band, scissorWas, boxWas, b);
                if (b[2] <= 0 || b[3] <= 0) continue;
                glScissor(b[0], b[1], b[2], b[3]);
                glDrawArrays(GL_TRIANGLES, 0, surface->vertexCount);
            }
            glScissor(boxWas[0], boxWas[1], boxWas[2], boxWas[3]);
            if (!scissorWas) glDisable(GL_SCISSOR_TEST);
        } else {
            glDrawArrays(GL_TRIANGLES, 0, surface->vertexCount);
        }
        if (scissored) {
            glScissor(boxBefore[0], boxBefore[1], boxBefore[2], boxBefore[3]);
            if (!scissorBefore) glDisable(GL_SCISSOR_TEST);
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopMatrix();
        if (decorated) {
            glActiveTexture(GL_TEXTURE1);
            glClientActiveTexture(GL_TEXTURE1);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisable(GL_TEXTURE_RECTANGLE);
            glClientActiveTexture(GL_TEXTURE0);
            glDisable(GL_BLEND);
        }
        glActiveTexture(GL_TEXTURE0);
        if (textured) glDisable(GL_TEXTURE_RECTANGLE);
        if (blend) glDisable(GL_BLEND);
    }
    functions->Release();
}

bool soOGLObject::set_border_decor(so_surface& surface, const so_drawing_state& state,
                                   soXIOGLDrawingFunctions* functions, so_alpha_type alpha, bool blending,
                                   bool* edgeMask) {
    if (edgeMask) *edgeMask = false;
    float* maskSlot = surface.interleaved + 8;
    const int asset = state.record ? state.record->AsInt32(kSoBorderDecor, 0) : 0;
    int name = 0, lentAlpha = 0;
    bool usePicture = false;
    void* token = nullptr;
    if (asset != 0 && functions)
        if (functions->BorrowOpenGLTexture(asset, state.record, &name, &lentAlpha, maskSlot, 40, &usePicture,
                                           &token) != 0)
            name = 0;
    if (name == 0) {
        usePicture = false;
        if (!m_textures || m_textures->GetMaskTexture(maskSlot, 40, &name) != 0) {
            if (token) functions->ReturnOpenGLTexture(token);
            return false;
        }
        if (edgeMask) *edgeMask = true;
    }
    if (!blending) {
        glEnable(GL_BLEND);
        if (alpha == so_alpha_premultiplied ||
            (alpha == so_alpha_opaque && m_textures->UsingPremultipledAlpha())) {
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            colour_all(state.opacity);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 1, 1, state.opacity);
        }
    }
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(name));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 40, usePicture ? surface.interleaved + 6 : maskSlot);
    glClientActiveTexture(GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE0);
    glScalef(1.003f, 1.004f, 0.0f);
    if (token) functions->ReturnOpenGLTexture(token);
    return true;
}

// Object manager

soOGLObjectManager::soOGLObjectManager(bool premultiplied)
    : soObjectManager(nullptr), m_textures(new soOGLTextureManager(premultiplied)) {}

// The drawable objects go with the base; they hold no OpenGL names of their own.
soOGLObjectManager::~soOGLObjectManager() {
    m_textures->Release();
}

soTextureManager* soOGLObjectManager::TextureManager() {
    return m_textures;
}

soObject* soOGLObjectManager::create_drawable_object(soObject* object) {
    return object ? new soOGLObject(object, m_textures, this) : nullptr;
}

// Scene renderer

int soOGLSceneRenderer::Initalize(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    perspective(27.0, 1.5, 0.1, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glPolygonMode(GL_FRONT, GL_FILL);
    glColor3f(1, 1, 1);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_RESCALE_NORMAL);
    UpdateProjectionSize(width, height);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

void soOGLSceneRenderer::PrepareDrawing() {
    // Not a power of two: a software device makes other code for textures of such sizes, and
    // pictures (and the edge mask) are seldom of one.
    constexpr int kSize = 6;
    GLint framebuffer = 0, readFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    while (glGetError() != GL_NO_ERROR) {
    }
    // A target of the storage a device's drawable has, a picture and an edge mask of the
    // kind the buffers and the texture manager make.
    GLuint textures[3] = {}, fbo = 0;
    glGenTextures(3, textures);
    glBindTexture(GL_TEXTURE_RECTANGLE, textures[0]);
    glTexStorage2D(GL_TEXTURE_RECTANGLE, 1, GL_RGBA8, kSize, kSize);
    const std::vector<uint32_t> texels(static_cast<size_t>(kSize) * kSize, 0x80808080u);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (int t = 1; t < 3; ++t) {
        glBindTexture(GL_TEXTURE_RECTANGLE, textures[t]);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     texels.data());
    }
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, textures[0], 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        // Two triangles over the target, laid out as a surface's interleaved vertices are:
        // position, normal, then the coordinates of the picture and of the mask.
        const float s = kSize;
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        float vertices[6][10] = {};
        for (int i = 0; i < 6; ++i) {
            const float u = (corners[i][0] + 1) / 2 * s, v = (corners[i][1] + 1) / 2 * s;
            const float vertex[10] = {corners[i][0], corners[i][1], 0, 0, 0, 1, u, v, u, v};
            std::copy(vertex, vertex + 10, vertices[i]);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 40, &vertices[0][0]);
        glNormalPointer(GL_FLOAT, 40, &vertices[0][3]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // What the objects draw: opaque pictures, premultiplied and straight ones, each alone or
        // through the edge mask, and plain colours, opaque or faded.
        struct Kind {
            bool textured, mask, blend;
            GLenum src, dst;
        };
        const Kind kinds[] = {{true, false, false, GL_ONE, GL_ZERO},
                              {true, false, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                              {true, false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                              {true, true, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                              {true, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                              {false, false, false, GL_ONE, GL_ZERO},
                              {false, false, true, GL_ONE, GL_ONE}};
        for (const Kind& k : kinds) {
            glActiveTexture(GL_TEXTURE0);
            glClientActiveTexture(GL_TEXTURE0);
            if (k.textured) {
                glEnable(GL_TEXTURE_RECTANGLE);
                glBindTexture(GL_TEXTURE_RECTANGLE, textures[1]);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, 40, &vertices[0][6]);
            } else {
                glDisable(GL_TEXTURE_RECTANGLE);
                glDisable(GL_TEXTURE_2D);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            if (k.mask) {
                glActiveTexture(GL_TEXTURE1);
                glEnable(GL_TEXTURE_RECTANGLE);
                glBindTexture(GL_TEXTURE_RECTANGLE, textures[2]);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                glClientActiveTexture(GL_TEXTURE1);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, 40, &vertices[0][8]);
                glClientActiveTexture(GL_TEXTURE0);
                glActiveTexture(GL_TEXTURE0);
            }
            if (k.blend) {
                glEnable(GL_BLEND);
                glBlendFunc(k.src, k.dst);
            }
            glColor4f(1, 1, 1, 1);
            glDrawArrays(GL_TRIANGLES, 0, 6);
            if (k.blend) glDisable(GL_BLEND);
            if (k.mask) {
                glActiveTexture(GL_TEXTURE1);
                glClientActiveTexture(GL_TEXTURE1);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                glDisable(GL_TEXTURE_RECTANGLE);
                glClientActiveTexture(GL_TEXTURE0);
                glActiveTexture(GL_TEXTURE0);
            }
        }
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    glPopClientAttrib();
    glPopAttrib();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(3, textures);
    while (glGetError() != GL_NO_ERROR) {
    }
}

void soOGLSceneRenderer::UpdateProjectionSize(int width, int height) {
    glViewport(0, 0, width, height);
}

int soOGLSceneRenderer::Draw(soScene* scene, const so_screen_data* screens, int count, float time,
                             float timeScale, unsigned flags, soXIDrawingFunctions* functions, int filterID,
                             void* matrix) {
    if (!scene) return -1;
    glMatrixMode(GL_MODELVIEW);
    if (matrix)
        glLoadMatrixf(static_cast<const float*>(matrix));
    else
        glLoadIdentity();
    if (!(flags & kCameraPlaced)) {
        if (!place_camera(*scene, time)) return -1;
        flags |= kCameraPlaced;
    }
    if (scene->IsSubSceneTransition())
        draw_objects_sub(*scene, screens, count, time, timeScale, flags, functions, filterID);
    else
        draw_objects(*scene, screens, count, time, flags, functions, filterID, matrix);
    return 0;
}

bool soOGLSceneRenderer::place_camera(soScene& scene, float time) {
    so_vectors stored;
    if (scene.CameraVectors(time, false, stored) != 0) return false;
    so_vectors cam = stored;
    soOGLUtils::VectorsToOGL(cam);
    cam.pitch -= 360.0f;
    if (scene.CameraTargetsItem()) {
        so_vectors target;
        if (scene.ObjectVectors(0, time, false, target, nullptr, nullptr) != 0) return false;
        soOGLUtils::VectorsToOGL(target);
        look_at(cam.x, cam.y, cam.z, target.x, target.y, target.z, 0, 1, 0);
        return true;
    }
    glRotatef(stored.heading * kDegrees, 0, 1, 0);
    glRotatef(stored.pitch * kDegrees + 360.0f, 1, 0, 0);
    glRotatef(stored.bank * kDegrees, 0, 0, 1);
    glTranslatef(-stored.x, -stored.y, stored.z);
    return true;
}

namespace {

// The transition side of the screen an object shows, -1 when none is given.
int side_of(const so_screen_data* screens, int count, const so_object_data& data) {
    for (int i = 0; screens && i < count; ++i)
        if (screens[i].screen == data.screen && screens[i].id == data.id) return screens[i].side;
    for (int i = 0; screens && i < count; ++i)
        if (screens[i].screen == data.screen) return screens[i].side;
    return -1;
}

// Limits drawing to the region (x, y, width, height) within the scissor box already set, if any.
void scissor_within(const GLint region[4]) {
    GLint box[4] = {region[0], region[1], region[0] + region[2], region[1] + region[3]};
    if (glIsEnabled(GL_SCISSOR_TEST)) {
        GLint scissor[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        box[0] = std::max(box[0], scissor[0]);
        box[1] = std::max(box[1], scissor[1]);
        box[2] = std::min(box[2], scissor[0] + scissor[2]);
        box[3] = std::min(box[3], scissor[1] + scissor[3]);
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], std::max(box[2] - box[0], 0), std::max(box[3] - box[1], 0));
}

// Binds the target one side of a mix is drawn into and clears to transparent black the part of
// it the mix reads, the region (within the scissor box when one is set): a kept target holds
// the last mix's picture there.
void bind_and_clear(const soOGLTargetPool::target& target, const GLint region[4]) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    scissor_within(region);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

// Adds to box (x0, y0, x1, y1) the window pixels the object can reach when placed by the
// converted vectors over the current model-view matrix, with the current projection and the
// viewport: its bounding box's corners, also as a decoration's slight scale moves and flattens
// them. False when a corner lies at or behind the eye, where no box can be told.
bool add_reach(soObject& object, const so_vectors& v, const GLint vp[4], double box[4]) {
    so_vector3 lo, hi;
    object.GetBoundingBox(lo, hi);
    float mv[16], pr[16];
    glPushMatrix();
    soOGLUtils::TransformTo(v);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    glPopMatrix();
    for (int c = 0; c < 16; ++c) {
        double p[3] = {(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z};
        if (c & 8) {
            p[0] *= 1.003;
            p[1] *= 1.004;
            p[2] = 0.0;
        }
        double x = 0, y = 0;
        if (!window_point(mv, pr, vp, p[0], p[1], p[2], x, y)) return false;
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
    }
    return true;
}

// Lays the picture over the viewport of the bound framebuffer texel for pixel, blended
// source x src + target x dst (a constant alpha for the constant factors), within the region.
void lay_over_viewport(unsigned texture, const GLint viewport[4], const GLint region[4], GLenum src,
                       GLenum dst, float constant) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT);
    scissor_within(region);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_FOG, GL_TEXTURE_2D, GL_CULL_FACE})
        glDisable(cap);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendColor(0, 0, 0, constant);
    glBlendFunc(src, dst);
    const float x0 = static_cast<float>(viewport[0]), y0 = static_cast<float>(viewport[1]);
    const float x1 = x0 + static_cast<float>(viewport[2]), y1 = y0 + static_cast<float>(viewport[3]);
    glBegin(GL_QUADS);
    glTexCoord2f(x0, y0), glVertex2f(-1, -1);
    glTexCoord2f(x1, y0), glVertex2f(1, -1);
    glTexCoord2f(x1, y1), glVertex2f(1, 1);
    glTexCoord2f(x0, y1), glVertex2f(-1, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

} // namespace

void soOGLSceneRenderer::draw_objects(soScene& scene, const so_screen_data* screens, int count, float time,
                                      unsigned flags, soXIDrawingFunctions* functions, int filterID,
                                      void* matrix) {
    float captured[16] = {};
    soDrawingCallback* callback = DrawingCallbacks();
    if (callback) glGetFloatv(GL_MODELVIEW_MATRIX, captured);
    DoDepthSort(scene, time);
    const int sorted = SortedCount();

    // How each object takes part in a mix of the two sides of a transition: an object of the
    // outgoing side that fades out, one of the incoming side that fades in, or one that stands
    // in both pictures (a layer on both sides, moving between its places, or one that does not
    // fade). A fading object is drawn into its side's picture at the opacity it has on its own
    // side, and the two pictures are mixed by the transition's progress before they are laid
    // over what lies beneath, once: drawn over each other at their faded opacities, the
    // beneath would show through by (1 - p) x p.
    enum class part { both, outgoing, incoming };
    std::vector<part> parts(static_cast<size_t>(sorted), part::both);
    std::vector<float> ownOpacity(static_cast<size_t>(sorted), 1.0f);
    bool mixed = false;
    const bool transition = std::any_of(screens, screens + (screens ? count : 0),
                                        [](const so_screen_data& s) { return s.side == 1; });
    if (transition && !(flags & kSubScene) && time > 0.0f && time < 2.0f) {
        for (int n = 0; n < sorted; ++n) {
            const int index = SortEntries()[n].index;
            so_vectors v0, v2;
            so_object_data data;
            if (scene.ObjectVectors(index, 0.0f, false, v0, &data, nullptr) != 0 ||
                scene.ObjectVectors(index, 2.0f, false, v2, nullptr, nullptr) != 0)
                break;
            const zRecord* records[2] = {};
            const int found = FindRecordsForScreen(screens, count, data, records, 2);
            if (const zRecord* record = found > 0 ? records[found - 1] : nullptr) {
                scene.ObjectVectors(index, 0.0f, false, v0, nullptr, record);
                scene.ObjectVectors(index, 2.0f, false, v2, nullptr, record);
            }
            const int side = side_of(screens, count, data);
            if (side == 0 && v2.opacity < v0.opacity) {
                parts[n] = part::outgoing;
                ownOpacity[n] = v0.opacity;
                mixed = true;
            } else if (side == 1 && v0.opacity < v2.opacity) {
                parts[n] = part::incoming;
                ownOpacity[n] = v2.opacity;
                mixed = true;
            }
        }
    }

    // The object at n of the sorted list with its vectors at the time (its screen's record
    // applied, in OpenGL's terms) and the records of its screens; null when it cannot be had.
    const auto place = [&](int n, so_vectors& v, so_object_data& data, const zRecord*& record,
                           const zRecord*& second) -> soObject* {
        const int index = SortEntries()[n].index;
        soObject* object = scene.ObjectAt(static_cast<unsigned>(index));
        if (!object || scene.ObjectVectors(index, time, false, v, &data, nullptr) != 0) return nullptr;
        const zRecord* records[2] = {};
        const int found = FindRecordsForScreen(screens, count, data, records, 2);
        record = found > 0 ? records[found - 1] : nullptr;
        second = found == 2 ? records[0] : nullptr;
        if (record && !(flags & kSubScene)) scene.ObjectVectors(index, time, false, v, nullptr, record);
        soOGLUtils::VectorsToOGL(v);
        v.bank = -v.bank;
        return object;
    };

    // Draws the objects of the sorted list that take part in the picture (all for none).
    const auto draw = [&](const part* picture) {
        int last = -1;
        for (int n = 0; n < sorted; ++n)
            if (!picture || parts[n] == part::both || parts[n] == *picture) last = n;
        for (int n = 0; n <= last; ++n) {
            if (picture && parts[n] != part::both && parts[n] != *picture) continue;
            so_vectors v;
            so_object_data data;
            const zRecord* record = nullptr;
            const zRecord* second = nullptr;
            soObject* object = place(n, v, data, record, second);
            if (!object) break;
            if (picture && parts[n] != part::both) v.opacity = ownOpacity[n];
            glPushMatrix();
            so_tile_data tile;
            so_drawing_state state;
            state.data = data;
            state.opacity = v.opacity;
            state.functions = functions;
            if (data.flags & kSoObjectTiled) {
                MakeTileData(tile, v, data, scene);
                state.tile = &tile;
            }
            state.record = record;
            state.time = time;
            state.secondRecord = second;
            state.vectors = v;
            if (callback) {
                callback->HandleObjectDraw(*object, state, n == last, record, filterID,
                                           static_cast<float*>(matrix), captured);
            } else {
                soOGLUtils::TransformTo(v);
                object->Draw(state);
            }
            glPopMatrix();
        }
    };

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[0] + viewport[2], height = viewport[1] + viewport[3];
    if (!mixed || viewport[2] <= 0 || viewport[3] <= 0 || width > 16384 || height > 16384) {
        draw(nullptr);
        return;
    }
    GLint drawBinding = 0, readBinding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    const auto restore = [&] {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    };
    // Where the objects can draw, when that can be told: outside, both pictures stay transparent,
    // their mix too, and laying it leaves what is beneath as it is, so the pictures are cleared,
    // mixed and laid there alone.
    GLint region[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    if (!callback || callback->DrawsObjectsInPlace()) {
        double reach[4] = {1e30, 1e30, -1e30, -1e30};
        bool bounded = true;
        for (int n = 0; n < sorted && bounded; ++n) {
            so_vectors v;
            so_object_data data;
            const zRecord* record = nullptr;
            const zRecord* second = nullptr;
            soObject* object = place(n, v, data, record, second);
            if (!object) break;
            bounded = add_reach(*object, v, viewport, reach);
        }
        if (bounded) {
            // Two pixels more for the rasteriser's rounding, kept inside the viewport.
            const double x0 = std::max(std::floor(reach[0]) - 2.0, static_cast<double>(viewport[0]));
            const double y0 = std::max(std::floor(reach[1]) - 2.0, static_cast<double>(viewport[1]));
            const double x1 = std::min(std::ceil(reach[2]) + 2.0, static_cast<double>(width));
            const double y1 = std::min(std::ceil(reach[3]) + 2.0, static_cast<double>(height));
            region[0] = static_cast<GLint>(x0);
            region[1] = static_cast<GLint>(y0);
            region[2] = x1 > x0 ? static_cast<GLint>(x1 - x0) : 0;
            region[3] = y1 > y0 ? static_cast<GLint>(y1 - y0) : 0;
        }
    }
    // The two sides' pictures, of the bound framebuffer's size, kept for the next frame's mix.
    const soOGLTargetPool::target* outgoing = m_targets.Take(m_context, width, height, GL_RGBA8);
    const soOGLTargetPool::target* incoming =
        outgoing ? m_targets.Take(m_context, width, height, GL_RGBA8) : nullptr;
    const bool ready = outgoing && incoming;
    if (ready) {
        const float p = time / 2.0f;
        const part sides[2] = {part::outgoing, part::incoming};
        bind_and_clear(*outgoing, region);
        draw(&sides[0]);
        bind_and_clear(*incoming, region);
        draw(&sides[1]);
        // incoming = (1 - p) x outgoing + p x incoming, colours and alphas alike (premultiplied)...
        glBindFramebuffer(GL_FRAMEBUFFER, incoming->framebuffer);
        lay_over_viewport(outgoing->texture, viewport, region, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA,
                          1 - p);
        // ...laid over what is beneath once.
        restore();
        lay_over_viewport(incoming->texture, viewport, region, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 1);
    }
    m_targets.Give(m_context, incoming);
    m_targets.Give(m_context, outgoing);
    if (ready) return;
    restore();
    draw(nullptr);
}

void soOGLSceneRenderer::draw_objects_sub(soScene& scene, const so_screen_data* screens, int count,
                                          float time, float timeScale, unsigned flags,
                                          soXIDrawingFunctions* functions, int filterID) {
    const float t = timeScale != 0.0f ? time / timeScale : time;
    flags |= kSubScene | kCameraPlaced;
    soScene* a = nullptr;
    soScene* b = nullptr;
    float timeA = 0, timeB = 0;
    for (unsigned k = 0; scene.SubSceneInfo(k, &a, &b, &timeA, &timeB) == 0; ++k) {
        for (int i = 0;; ++i) {
            so_vectors v;
            so_object_data data;
            if (scene.ObjectVectors(i, time, false, v, &data, nullptr) != 0) break;
            soOGLUtils::VectorsToOGL(v);
            v.bank = -v.bank;
            glPushMatrix();
            soOGLUtils::TransformTo(v);
            if (data.screen == 0 || data.screen == 1) {
                glPushMatrix();
                float captured[16];
                glGetFloatv(GL_MODELVIEW_MATRIX, captured);
                const so_screen_data* first = nullptr;
                const int n = GetScreensForTransition(screens, count, data.screen, &first);
                if (data.screen == 0 && a)
                    Draw(a, first, n, std::fmod(timeA + t, 2.0f), timeScale, flags, functions, filterID,
                         captured);
                else if (data.screen == 1 && b && b->HasObjects() && n > 0)
                    Draw(b, first, n, std::fmod(timeB + t, 2.0f), timeScale, flags, functions, filterID,
                         captured);
                glPopMatrix();
            }
            glPopMatrix();
        }
    }
}
