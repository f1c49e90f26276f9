#pragma once

#include "roDataFlow.h"
#include "roRenderer.h"
#include "xCUnknown.h"
#include "zRecord.h"
#include "zString.h"

#include <vector>

class roBuffer2;
class roBufferGroup2;
class roRenderer2;
class roRendererFactory2;
struct ro_render_settings;

// The sources manager's register of live plug-in renderers.
class roShimRegister {
public:
    virtual ~roShimRegister() = default;
    virtual void RendererCreated(roRenderer2& renderer, const char* sourceID) = 0;
    virtual void RendererDeleted(roRenderer2& renderer, const char* sourceID) = 0;
};

// "roXIRenderer2Connection": a renderer whose frame of a pass comes from a
// plug-in renderer, asked for before the pass binds its buffers.
class roXIRenderer2Connection : public xIUnknown {
public:
    virtual ~roXIRenderer2Connection() = default;
    // The frame, when one was made, is left in *out with the caller's reference.
    virtual void CueRenderer2(const ro_render_settings& settings, roBuffer2** out) = 0;
};

// Makes one media kind of a plug-in source look like any other renderer.
// A plug-in renderer offers the interfaces "roXISourceSDKPlugs" and
// "roXIAudioLiveDelay" by deriving from them.
class roSourceShimRenderer : public roRenderer,
                             public roXIRenderer2Connection,
                             public roXIDataFlowNotification {
public:
    roSourceShimRenderer(const char* sourceID, const zRecord& configuration, roRendererFactory2& factory,
                         int mediaKind, roBufferGroup2& group, roShimRegister& shimRegister);
    ~roSourceShimRenderer() override;

    void CueRenderer2(const ro_render_settings& settings, roBuffer2** out) override;

    void InstallDataFlowFunctor(roDataFlowFunctor* functor) override;
    roDataFlowFunctor* RemoveDataFlowFunctor(int id) override;
    bool HasDataFlowFunctor() override;

    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    roRenderer* Duplicate() override;
    bool HasCueImplemenation() override { return true; }
    int OutputFormat(moMediaRecord& out, int index) override;
    int ClassID() override;

    roRenderer2* PluginRenderer() const { return m_plugin; }
    void SquarePixelSize(int* width, int* height);

protected:
    int DoCue(ro_render_plug*, int, ro_render_settings&) override { return 0; }

private:
    void set_square_pixel_width_height(int width, int height);

    zString m_sourceID;
    zRecord m_configuration;
    roRendererFactory2* m_factory;
    roBufferGroup2* m_group;
    int m_mediaKind;
    roRenderer2* m_plugin = nullptr;
    zCritical* m_shimLock;
    roShimRegister* m_register;
    int m_squareWidth = 0, m_squareHeight = 0;
    std::vector<roDataFlowFunctor*> m_functors;
};
