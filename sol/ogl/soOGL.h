#pragma once

#include "soObject.h"
#include "soObjectManager.h"
#include "soOGLTargetPool.h"
#include "soSceneRenderer.h"

class soOGLTextureManager;

// Answered (as "soXIOGLDrawingFunctions") by whoever lends objects the
// textures of other assets (border decorations) while they draw.
class soXIOGLDrawingFunctions : public soXIDrawingFunctions {
public:
    // 0, with the texture (0 when nothing was lent), its alpha type, its six
    // coordinate pairs at coords (one every stride bytes) and a token for the return.
    virtual int BorrowOpenGLTexture(int assetID, const zRecord* layerRecord, int* name, int* alpha,
                                    float* coords, int stride, bool* usePictureCoords, void** token) = 0;
    virtual int ReturnOpenGLTexture(void* token) = 0;
};

namespace soOGLUtils {
// Negates z and the angles and turns the angles into degrees.
void VectorsToOGL(so_vectors& v);
// Multiplies the model-view matrix by the item's placement (converted vectors).
void TransformTo(const so_vectors& v);
// Copies a rectangle texture of fixed RGBA8 storage (a pbuffer's) whole into the bound
// framebuffer's texture of the same storage at (0, 0), its rows turned over when asked,
// as drawing it texel for pixel without blending would. False, with nothing written,
// when the storages, the pipeline state or the target do not allow it.
bool CopyWholeTexture(unsigned name, unsigned target, int width, int height, bool turned);
} // namespace soOGLUtils

// A loaded object drawn with OpenGL: its surfaces with the layer's texture,
// opacity, crop and border decoration.
class soOGLObject : public soDrawableObject {
public:
    // The manager (not owned, may be none) says whether the second texture may be used.
    soOGLObject(soObject* wrapped, soOGLTextureManager* textures, const soObjectManager* manager = nullptr);
    void Draw(const so_drawing_state& state) override;

private:
    // Sets the matte or the edge mask up on the second texture unit; *edgeMask (when given)
    // tells whether it is the edge mask.
    bool set_border_decor(so_surface& surface, const so_drawing_state& state,
                          soXIOGLDrawingFunctions* functions, so_alpha_type alpha, bool blending,
                          bool* edgeMask = nullptr);

    soOGLTextureManager* m_textures;
    const soObjectManager* m_manager;
    int m_flag = 0;
};

class soOGLObjectManager : public soObjectManager {
public:
    explicit soOGLObjectManager(bool premultiplied);
    ~soOGLObjectManager() override;

    unsigned ObjectHandedness() override { return 0x72687448; } // 'rhtH'
    soTextureManager* TextureManager() override;
    soObject* create_drawable_object(soObject* object) override;
    soOGLTextureManager* OGLTextureManager() const { return m_textures; }

private:
    soOGLTextureManager* m_textures;
};

// Draws scenes into the current OpenGL context.
class soOGLSceneRenderer : public soSceneRenderer {
public:
    // Draw flags.
    static constexpr unsigned kCameraPlaced = 8;
    static constexpr unsigned kSubScene = 0x10;

    int Initalize(int width, int height) override;
    // Has the current context make what drawing each kind of surface needs (a software
    // device compiles a program for each mix of textures and blending it meets) by drawing
    // each once into a small target of its own, so that a programme's first picture does not
    // wait for it. Leaves the context's state and drawable as they were.
    void PrepareDrawing();
    void UpdateProjectionSize(int width, int height) override;
    int Draw(soScene* scene, const so_screen_data* screens, int count, float time, float timeScale,
             unsigned flags, soXIDrawingFunctions* functions, int filterID, void* matrix) override;
    // The context the next draws are made in (current as they are): the pictures the mixes
    // of transitions draw their sides into are kept between frames for it.
    void SetDrawingContext(void* context) { m_context = context; }
    // Frees the kept pictures when context (current) is the one they were made in, else lets
    // them go with theirs. The owner calls it before the renderer goes: the destructor cannot
    // tell which context is current and makes no OpenGL call.
    void FreeTargets(void* context) { m_targets.Free(context); }
    const soOGLTargetPool& Targets() const { return m_targets; }

private:
    bool place_camera(soScene& scene, float time);
    void draw_objects(soScene& scene, const so_screen_data* screens, int count, float time, unsigned flags,
                      soXIDrawingFunctions* functions, int filterID, void* matrix);
    void draw_objects_sub(soScene& scene, const so_screen_data* screens, int count, float time,
                          float timeScale, unsigned flags, soXIDrawingFunctions* functions, int filterID);

    void* m_context = nullptr;
    soOGLTargetPool m_targets;
};
