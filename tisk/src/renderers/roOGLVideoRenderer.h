#pragma once

#include "roRenderer.h"

class roXIOGLTexture;

// Base of renderers that draw their inputs' OpenGL textures into the render
// target current on the calling thread.
class roOGLVideoRenderer : public roRenderer {
public:
    static constexpr int kMaxInputs = 20;
    // An input whose buffer has no texture interface.
    static constexpr int kErrNoTexture = -2;

    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    int OutputFormat(moMediaRecord& out, int index) override;
    bool CanMixDuringRender() override { return true; }

    virtual int DoOGLRender(roXIOGLTexture** textures, ro_render_plug* inputs, int count,
                            const moMediaRecord* outputFormat, ro_render_settings& settings) = 0;
};

// The OpenGL device's default mixer: its first input one to one over the
// target, premultiplied alpha.
class roOGLTransformRenderer : public roOGLVideoRenderer {
public:
    int DoOGLRender(roXIOGLTexture** textures, ro_render_plug* inputs, int count,
                    const moMediaRecord* outputFormat, ro_render_settings& settings) override;
    int ClassID() override;
    // Told before each Render: the target holds nothing but its clear (transparent black).
    void SetTargetCleared(bool cleared) { m_cleared = cleared; }

private:
    bool m_cleared = false;
};
