#pragma once

// A current GL context drawing into a pbuffer, pictures as BGRA words
// (0xAARRGGBB, premultiplied), and the colour arithmetic of the references.

#include "coreimage/ciContext.h"
#include "gl/oglContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

struct ciRig {
    oglPixelFormat* format = oglPixelFormat::Choose({});
    oglContext* context = nullptr;
    oglPbuffer* pbuffer = nullptr;
    std::unique_ptr<ciContext> ci;
    std::vector<unsigned> textures;
    int width, height;

    ciRig(int w, int h) : width(w), height(h) {
        context = oglContext::Create(format, nullptr);
        pbuffer = oglPbuffer::Create(w, h, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
        if (!context || !pbuffer) return;
        context->SetPbuffer(pbuffer, 0);
        oglContext::SetCurrent(context);
        ci = ciContext::Create(context, format);
    }
    ~ciRig() {
        if (context) {
            oglContext::SetCurrent(context);
            ci.reset();
            if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
            oglContext::SetCurrent(nullptr);
            oglContext::Destroy(context);
        }
        if (pbuffer) oglPbuffer::Destroy(pbuffer);
        oglPixelFormat::Destroy(format);
    }
    bool ok() const { return ci != nullptr; }

    unsigned Upload(const std::vector<uint32_t>& words, int w, int h) {
        unsigned t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_RECTANGLE, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     words.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        textures.push_back(t);
        return t;
    }

    // Clears the drawable, draws the image's (0, 0, width, height) in pixel
    // units and reads the drawable back (row 0 first).
    std::vector<uint32_t> Draw(const ciImageRef& image, bool* drawn = nullptr) {
        context->BindDrawable();
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        const bool ok = ci->DrawImage(image, 0, 0, {0, 0, double(width), double(height)});
        if (drawn) *drawn = ok;
        std::vector<uint32_t> out(size_t(width) * height);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
        return out;
    }
};

inline int ch(uint32_t w, int i) { // 0 b, 1 g, 2 r, 3 a
    return int((w >> (8 * i)) & 0xff);
}

inline uint32_t word(int b, int g, int r, int a) {
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(b) | c(g) << 8 | c(r) << 16 | c(a) << 24;
}

// A picture of varied premultiplied pixels; opaque when alpha is 255.
inline std::vector<uint32_t> Picture(int w, int h, unsigned seed, int alpha = 255) {
    std::vector<uint32_t> p(size_t(w) * h);
    uint32_t s = seed * 2654435761u + 1;
    for (auto& v : p) {
        s = s * 1664525u + 1013904223u;
        const int a = alpha;
        v = word(int((s >> 8) & 0xff) * a / 255, int((s >> 16) & 0xff) * a / 255,
                 int((s >> 24) & 0xff) * a / 255, a);
    }
    return p;
}

inline int MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(ch(a[i], c) - ch(b[i], c)));
    return worst;
}
