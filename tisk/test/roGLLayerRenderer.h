#pragma once

// A video layer for whole-pass tests and benchmarks: a picture of its own
// (colour bars, a checker and a disc), shown with a transform (position,
// scale, rotation, crop, opacity). On a GPU buffer it draws with OpenGL into
// the buffer as a render target; on a memory buffer it computes the same
// picture on the CPU (pixel centres mapped back into the picture, bilinear
// samples, premultiplied alpha), so both paths can be compared.

#include "gl/oglContext.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roRenderPlug.h"
#include "roRenderer.h"
#include "roXIOGLTexture.h"
#include "soXIRenderTarget.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

struct LayerTransform {
    float centreX, centreY; // where the picture's (cropped) centre lands, output pixels
    float scale;
    float rotation;                                 // radians, clockwise on screen
    float cropLeft, cropTop, cropRight, cropBottom; // picture pixels taken off each side
    float opacity;
};

class LayerRenderer : public roRenderer {
public:
    LayerRenderer(int pictureWidth, int pictureHeight, int seed, const LayerTransform& transform,
                  int outWidth, int outHeight, bool gpu)
        : m_pw(pictureWidth), m_ph(pictureHeight), m_t(transform), m_outW(outWidth), m_outH(outHeight),
          m_gpu(gpu), m_picture(static_cast<size_t>(pictureWidth) * pictureHeight) {
        paint(seed);
    }

    int ClassID() override { return static_cast<int>(z4CC("Tlyr")); }
    int BufferFlags() override { return m_gpu ? 2 : 0; }
    int OutputFormat(moMediaRecord& out, int) override {
        out.SetInt32(kMoType, static_cast<int>(kMoVideo));
        out.SetInt32(kMoWidth, m_outW);
        out.SetInt32(kMoHeight, m_outH);
        const unsigned cs = m_gpu ? moColourSpace::kRGBA : moColourSpace::krgb_;
        out.SetInt32(kMoColourSpace, static_cast<int>(cs));
        out.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(m_outW, static_cast<int>(cs), false));
        return 0;
    }
    // It draws at its own size and in its own pixels only.
    bool CanOutputFormat(const moMediaRecord& format) override {
        moMediaRecord own;
        OutputFormat(own, 0);
        return format.Width() == m_outW && format.Height() == m_outH &&
               format.ColourSpace() == own.ColourSpace();
    }
    // A new frame of the picture is uploaded on every render (as decoded video would be).
    void SetUploadEachFrame(bool each) { m_uploadEachFrame = each; }

    int Render(ro_render_plug*, int, ro_render_plug* outputs, int outCount, ro_render_settings&) override {
        if (outCount < 1 || outputs[0].buffer == nullptr) return -1;
        roBuffer& out = *outputs[0].buffer;
        soXIRenderTarget* target = nullptr;
        if (out.QueryInterface("soXIRenderTarget", reinterpret_cast<void**>(&target)) == 0 &&
            target != nullptr) {
            draw_gpu(*target, out.Width(), out.Height());
            target->Release();
            // Drawn by OpenGL: the texture's first row is the bottom of the picture.
            roXIOGLTexture* texture = nullptr;
            if (out.QueryInterface("roXIOGLTexture", reinterpret_cast<void**>(&texture)) == 0 &&
                texture != nullptr) {
                texture->SetTextureUpsideDown(true);
                texture->Release();
            }
            return 0;
        }
        unsigned char* bytes = out.Lock();
        if (bytes == nullptr) return -1;
        draw_cpu(bytes, out.Width(), out.Height(), out.BytesPerRow());
        out.Unlock();
        return 0;
    }

    const std::vector<uint32_t>& Picture() const { return m_picture; }
    // Shows this picture (premultiplied BGRA words, its own size) instead of the painted one.
    void SetPicture(const std::vector<uint32_t>& picture) {
        if (picture.size() == m_picture.size()) m_picture = picture;
    }

private:
    void paint(int seed) {
        static const uint32_t bars[] = {0xFFC0C0C0u, 0xFFC0C000u, 0xFF00C0C0u, 0xFF00C000u,
                                        0xFFC000C0u, 0xFFC00000u, 0xFF0000C0u, 0xFF101010u};
        const float discX = m_pw * (0.3f + 0.1f * seed), discY = m_ph * 0.55f, radius = m_ph * 0.22f;
        for (int y = 0; y < m_ph; ++y)
            for (int x = 0; x < m_pw; ++x) {
                uint32_t p;
                if (y < m_ph * 2 / 3)
                    p = bars[(x * 8 / m_pw + seed) % 8];
                else
                    p = ((x / 40 + y / 40) % 2) != 0 ? 0xFFF0F0F0u : 0xFF202020u;
                const float dx = x + 0.5f - discX, dy = y + 0.5f - discY;
                if (dx * dx + dy * dy < radius * radius) p = seed % 2 != 0 ? 0xFFE02020u : 0xFF2040E0u;
                m_picture[static_cast<size_t>(y) * m_pw + x] = p;
            }
    }

    void upload() {
        if (m_texture == 0) glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, m_texture);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, m_pw, m_ph, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     m_picture.data());
    }

    void draw_gpu(soXIRenderTarget& target, int w, int h) {
        target.BeginRenderTarget(2);
        if (m_texture == 0 || m_uploadEachFrame) upload();
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, h, 0, -1, 1); // picture rows down the screen, top row at the top
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(m_t.centreX, m_t.centreY, 0);
        glRotatef(m_t.rotation * 180.0f / 3.14159265f, 0, 0, 1);
        glScalef(m_t.scale, m_t.scale, 1);
        const float l = m_t.cropLeft, t = m_t.cropTop, r = m_pw - m_t.cropRight, b = m_ph - m_t.cropBottom;
        const float cx = (l + r) / 2, cy = (t + b) / 2;
        glEnable(GL_TEXTURE_RECTANGLE);
        glBindTexture(GL_TEXTURE_RECTANGLE, m_texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor4f(m_t.opacity, m_t.opacity, m_t.opacity, m_t.opacity);
        glBegin(GL_QUADS);
        glTexCoord2f(l, t), glVertex2f(l - cx, t - cy);
        glTexCoord2f(r, t), glVertex2f(r - cx, t - cy);
        glTexCoord2f(r, b), glVertex2f(r - cx, b - cy);
        glTexCoord2f(l, b), glVertex2f(l - cx, b - cy);
        glEnd();
        glColor4f(1, 1, 1, 1);
        glDisable(GL_TEXTURE_RECTANGLE);
        target.EndRenderTarget();
    }

    uint32_t texel(int x, int y) const {
        x = std::clamp(x, 0, m_pw - 1);
        y = std::clamp(y, 0, m_ph - 1);
        return m_picture[static_cast<size_t>(y) * m_pw + x];
    }

    void draw_cpu(unsigned char* bytes, int w, int h, int rowBytes) const {
        const float l = m_t.cropLeft, t = m_t.cropTop, r = m_pw - m_t.cropRight, b = m_ph - m_t.cropBottom;
        const float cx = (l + r) / 2, cy = (t + b) / 2;
        const float c = std::cos(m_t.rotation), s = std::sin(m_t.rotation);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bytes + static_cast<size_t>(y) * rowBytes);
            for (int x = 0; x < w; ++x) {
                // Back from the output pixel's centre into the picture.
                const float dx = x + 0.5f - m_t.centreX, dy = y + 0.5f - m_t.centreY;
                const float u = (c * dx + s * dy) / m_t.scale + cx, v = (-s * dx + c * dy) / m_t.scale + cy;
                if (u < l || u >= r || v < t || v >= b) {
                    row[x] = 0;
                    continue;
                }
                const float fx = u - 0.5f, fy = v - 0.5f;
                const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
                const float ax = fx - x0, ay = fy - y0;
                const uint32_t p00 = texel(x0, y0), p10 = texel(x0 + 1, y0), p01 = texel(x0, y0 + 1),
                               p11 = texel(x0 + 1, y0 + 1);
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    auto ch = [shift](uint32_t p) { return static_cast<float>((p >> shift) & 255); };
                    const float value = (ch(p00) * (1 - ax) + ch(p10) * ax) * (1 - ay) +
                                        (ch(p01) * (1 - ax) + ch(p11) * ax) * ay;
                    const int v8 = std::clamp(static_cast<int>(value * m_t.opacity + 0.5f), 0, 255);
                    out |= static_cast<uint32_t>(v8) << shift;
                }
                row[x] = out;
            }
        }
    }

    int m_pw, m_ph;
    LayerTransform m_t;
    int m_outW, m_outH;
    bool m_gpu;
    bool m_uploadEachFrame = false;
    std::vector<uint32_t> m_picture;
    unsigned m_texture = 0;
};
