#pragma once

#include "soTextureManager.h"

#include <vector>

// The OpenGL texture manager: the scene renderer registers each frame's
// layer textures by layer id and screen index; objects find theirs by id,
// else by screen. Owns the default mask that softens moved objects' edges.
class soOGLTextureManager : public soTextureManager {
public:
    static constexpr int kScreenSlots = 16;
    static constexpr int kMaskWidth = 720;
    static constexpr int kMaskHeight = 480;

    struct _opengl_texture {
        int id = 0;
        int screenIndex = 0;
        so_alpha_type alpha = so_alpha_opaque;
        unsigned name = 0;
        unsigned target = 0;
        int width = 0;
        int height = 0; // negative: stored upside down
        float cropScaleX = 1.0f;
        float cropScaleY = 1.0f;
        bool owned = false;
        // Where the premultiplied picture holds anything (x, y, width, height in
        // texels, rows as stored); without it, anywhere.
        bool hasContent = false;
        int content[4] = {};
        // A picture whose every texel's alpha is 255.
        bool opaqueTexels = false;
        std::vector<unsigned char> pixels;
        float maskCoords[12] = {};
    };

    explicit soOGLTextureManager(bool premultiplied);
    ~soOGLTextureManager() override;

    // Registers a layer's texture for this frame.
    void SetTexture(int id, int screenIndex, unsigned name, so_alpha_type alpha, int width, float cropScaleX,
                    float cropScaleY, int height, unsigned target, const int* content = nullptr,
                    bool opaqueTexels = false);
    bool HasTexture(const so_surface& surface, const so_object_data& data) override;
    bool BindTexture(const so_surface& surface, const so_object_data& data, so_alpha_type* alpha, int* width,
                     int* height, float* cropScaleX, float* cropScaleY) override;
    int UnbindAll() override;
    // The content rectangle of the object's texture; false when it may hold colour anywhere.
    bool ContentOf(const so_object_data& data, int rect[4]) const;
    // Whether every texel of the object's texture has alpha 255.
    bool OpaqueTexels(const so_object_data& data) const;
    bool UsingPremultipledAlpha() override { return m_premultiplied; }
    // The mask's six coordinate pairs (one every stride bytes) and texture; -1 without one.
    int GetMaskTexture(float* coords, int stride, int* name);
    // The six pairs of the screen object for a picture of width by height.
    static void GenerateTextureCoords(float* coords, int stride, float width, float height);

    const _opengl_texture* find_texture(const so_object_data& data) const;
    // The bound target holds nothing but transparent black, so that a premultiplied picture
    // drawn over it leaves its own texels. Whoever cleared it says so; drawing ends it.
    void SetTargetFresh(bool fresh) { m_targetFresh = fresh; }
    bool TargetFresh() const { return m_targetFresh; }
    int EntryCount() const { return static_cast<int>(m_entries.size()); }
    unsigned ManagerID() const { return m_id; }

private:
    _opengl_texture* create_default_border(int width, int height);

    bool m_premultiplied;
    unsigned m_id;
    _opengl_texture* m_mask = nullptr;
    bool m_maskFailed = false;
    bool m_targetFresh = false;
    std::vector<_opengl_texture*> m_entries;
    _opengl_texture* m_slots[kScreenSlots] = {};
};

// An off-screen target: a framebuffer with one rectangle colour texture.
class soOGLRenderTarget {
public:
    soOGLRenderTarget() = default;
    soOGLRenderTarget(const soOGLRenderTarget&) = delete;
    soOGLRenderTarget& operator=(const soOGLRenderTarget&) = delete;

    // Each takes the context the calls are made in (current on this thread).
    int Create(void* context, int width, int height);
    int Resize(void* context, int width, int height);
    void FreeResources(void* context);
    unsigned TextureID() const { return m_texture; }
    unsigned FBOID() const { return m_fbo; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width = 0;
    int m_height = 0;
    unsigned m_texture = 0;
    unsigned m_fbo = 0;
};
