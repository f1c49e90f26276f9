#pragma once

#include "roSceneRenderer.h"
#include "soOGL.h"

class roBufferGroup;
class roOGLSolFilterHandler;
class roRendererFunctions;
class soOGLSceneRenderer;
class soOGLTextureManager;
class soObjectManager;

// The render engine's scene renderer on OpenGL: registers each input picture's
// texture with the buffer group's scene texture manager, draws the scene into
// the current context, and lends other assets' textures to decorated objects.
class roOGLSolSceneRenderer : public roSceneRenderer, public soXIOGLDrawingFunctions {
public:
    static constexpr int kClassID = 0x52736f6c; // 'Rsol'
    static constexpr int kErrNoSession = -29;

    // In the device's context, which must be current.
    roOGLSolSceneRenderer(int width, int height);
    ~roOGLSolSceneRenderer() override;

    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    int ClassID() override { return kClassID; }
    int AttachedToBufferGroup(roBufferGroup* group) override;
    void DetachFromBufferGroup() override;
    int QueryInterface(const char* name, void** out) override;
    int AddRef() override;
    int Release() override;

    void UpdateProjectionSize(int width, int height) override;
    // Handed on to the drawing callback that applies layer filters to scene objects.
    void SetFilterStack(roBufferGroup* group, roOutputDevice* device, roInstruction** filters,
                        int count) override;
    void ClearFilterStack() override;
    roOGLSolFilterHandler* FilterHandler() const { return m_filterHandler; }
    // Frees the pictures its drawing keeps between frames (the sides of mixes) when the context
    // they were made in is current; with another current they are only let go, to go with their
    // own. A device going away calls it while its context is still current, and so does the
    // destructor.
    void FreeDrawingTargets();
    const soOGLSceneRenderer& Drawing() const { return *m_renderer; }
    void draw_scene(soScene* scene, const so_screen_data* screens, int screenCount, float t, unsigned value,
                    int group) override;
    void set_texture(roBuffer* buffer, const moMediaRecord* format, const ro_render_plug& plug, int sourceID,
                     int textureIndex) override;
    void clear_zbuffer() override;
    void unbind_all_textures() override;
    void set_target_fresh(bool fresh) override;
    virtual unsigned handedness() { return 0x72687448; } // 'rhtH'

    int BorrowOpenGLTexture(int assetID, const zRecord* layerRecord, int* name, int* alpha, float* coords,
                            int stride, bool* usePictureCoords, void** token) override;
    int ReturnOpenGLTexture(void* token) override;

    // The error of the last set_texture (0 when it registered the picture).
    int LastTextureResult() const { return m_lastTextureResult; }
    soTextureManager* TextureManager() const { return m_textures; }

    // 'rgba' straight, 'RGBA' premultiplied, anything else opaque.
    static so_alpha_type AlphaTypeOf(int pixelFormat);

private:
    roBufferGroup* m_group = nullptr;
    roRendererFunctions* m_session = nullptr;
    soObjectManager* m_objects = nullptr;
    soTextureManager* m_textures = nullptr;
    soOGLSceneRenderer* m_renderer;
    roOGLSolFilterHandler* m_filterHandler;
    int m_lastTextureResult = 0;
};
