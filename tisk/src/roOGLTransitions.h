#pragma once

#include "roRenderer.h"
#include "roRendererFactory.h"
#include "roXICoreImageAccess.h"
#include "xCUnknown.h"

class roOGLProgram;

// The blur transition: picture A blurred into an off-screen image (first
// pass), then that image and picture B blurred and faded on the device
// (second pass), as functions of the transition's position and the blur
// scale. The shaders are read from "blur.glsl" in the resources folder.
class roOGSLTransitionRenderer : public roRenderer, public roXICoreImageAccess {
public:
    static constexpr float kDefaultBlurScale = 15.0f;

    roOGSLTransitionRenderer();
    ~roOGSLTransitionRenderer() override;

    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    roRenderer* Duplicate() override;
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    int OutputFormat(moMediaRecord& out, int index) override;
    int ClassID() override;
    int AttachedToBufferGroup(roBufferGroup*) override { return 0; }
    void DetachFromBufferGroup() override {}
    void OutputDeviceGoingAway(roOutputDevice& device) override;
    int BufferFlags() override { return 2; }

    int FilterCount(int* count) override;
    int FilterNameAt(int index, zString& name) override;
    int FilterPrettyNameAt(int index, zString& name) override;
    int FilterGetGUIRecordAt(int index, zRecord& gui) override;

    // The blur scale of the transition record the settings carry (15 without one).
    static float BlurScale(const ro_render_settings& settings);
    bool HasGPUObjects() const { return m_first != nullptr; }
    int TargetWidth() const { return m_targetWidth; }
    int TargetHeight() const { return m_targetHeight; }

private:
    void free_gpu_objects();
    bool resize_target(int width, int height);

    roOGLProgram* m_first = nullptr;
    roOGLProgram* m_second = nullptr;
    unsigned m_framebuffer = 0;
    unsigned m_targetTexture = 0;
    int m_targetWidth = 0;
    int m_targetHeight = 0;
};

class roOGLSLFactoryMaker : public roXIFactoryMold, public xCUnknown {
public:
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override { m_described = false; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

private:
    bool m_described = false;
};

// The squash transition: picture A pushed together towards the left while
// picture B widens from the right.
class roOGLSquashTransitionRenderer : public roRenderer {
public:
    roRenderer* Duplicate() override;
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    int OutputFormat(moMediaRecord& out, int index) override;
    int ClassID() override;
    int BufferFlags() override { return 2; }

private:
    bool m_projectionMade = false;
    float m_projection[16] = {};
};

class roOGLSquashFactoryMaker : public roXIFactoryMold, public xCUnknown {
public:
    // The mold (one reference for the factory).
    static roXIFactoryMold* FactoryMaker() { return new roOGLSquashFactoryMaker; }
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override { m_described = false; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

private:
    bool m_described = false;
};
