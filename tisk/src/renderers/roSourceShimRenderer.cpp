#include "roSourceShimRenderer.h"

#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roRenderPlug.h"
#include "roRenderer2.h"
#include "roRendererFactory2.h"
#include "roXIAudioLiveDelay.h"
#include "roXISourceSDKPlugs.h"
#include "zAutoCritical.h"
#include "zCritical.h"

roSourceShimRenderer::roSourceShimRenderer(const char* sourceID, const zRecord& configuration,
                                           roRendererFactory2& factory, int mediaKind, roBufferGroup2& group,
                                           roShimRegister& shimRegister)
    : m_sourceID(sourceID ? sourceID : ""), m_factory(&factory), m_group(&group), m_mediaKind(mediaKind),
      m_shimLock(zCritical::Factory(1)), m_register(&shimRegister) {
    m_configuration.Copy(configuration, true, false);
    m_factory->AddRef();
    m_group->AddRef();
    roRenderer2* made = nullptr;
    const int err = m_factory->CreateRendererFromSourceID(m_sourceID.Str(), m_configuration, m_mediaKind,
                                                          *m_group, &made);
    if (err == 0 && made) {
        m_plugin = made;
        m_register->RendererCreated(*m_plugin, m_sourceID.Str());
    } else if (made) {
        // A factory that fails yet hands out a renderer does not leak it.
        made->Release();
    }
}

roSourceShimRenderer::~roSourceShimRenderer() {
    if (m_plugin) {
        m_register->RendererDeleted(*m_plugin, m_sourceID.Str());
        m_plugin->Release();
    }
    m_factory->Release();
    m_group->Release();
    delete m_shimLock;
}

void roSourceShimRenderer::CueRenderer2(const ro_render_settings& settings, roBuffer2** out) {
    zAutoCritical hold(m_shimLock);
    if (!m_plugin) return;
    ro_renderer_params params{settings.realTime};
    m_plugin->Cue(out, params);
    if (!out || !*out) return;
    const roBuffer2& frame = **out;
    if (frame.ExistsID(z4CC("moSQ")) && frame.ExistsID(z4CC("moSH")))
        set_square_pixel_width_height(frame.AsInt32(z4CC("moSQ"), 0), frame.AsInt32(z4CC("moSH"), 0));
}

void roSourceShimRenderer::set_square_pixel_width_height(int width, int height) {
    zAutoCritical hold(m_shimLock);
    if (width == m_squareWidth && height == m_squareHeight) return;
    m_squareWidth = width;
    m_squareHeight = height;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    for (size_t i = 0; i < m_functors.size(); ++i)
        m_functors[i]->DataFlowSetSquarePixelWidthHeight(width, height, aspect);
}

void roSourceShimRenderer::SquarePixelSize(int* width, int* height) {
    zAutoCritical hold(m_shimLock);
    if (width) *width = m_squareWidth;
    if (height) *height = m_squareHeight;
}

void roSourceShimRenderer::InstallDataFlowFunctor(roDataFlowFunctor* functor) {
    if (!functor) return;
    zAutoCritical hold(m_shimLock);
    m_functors.push_back(functor);
}

roDataFlowFunctor* roSourceShimRenderer::RemoveDataFlowFunctor(int id) {
    zAutoCritical hold(m_shimLock);
    for (auto it = m_functors.begin(); it != m_functors.end(); ++it) {
        if ((*it)->ID() != id) continue;
        roDataFlowFunctor* found = *it;
        m_functors.erase(it);
        return found;
    }
    return nullptr;
}

bool roSourceShimRenderer::HasDataFlowFunctor() {
    zAutoCritical hold(m_shimLock);
    return !m_functors.empty();
}

int roSourceShimRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIRenderer2Connection"))
        return GetInterface(static_cast<roXIRenderer2Connection*>(this), out);
    if (CompareInterfaceName(name, "roXIDataFlowNotification"))
        return GetInterface(static_cast<roXIDataFlowNotification*>(this), out);
    xIUnknown* part = nullptr;
    if (m_plugin && CompareInterfaceName(name, "roXISourceSDKPlugs"))
        part = dynamic_cast<roXISourceSDKPlugs*>(m_plugin);
    else if (m_plugin && CompareInterfaceName(name, "roXIAudioLiveDelay"))
        part = dynamic_cast<roXIAudioLiveDelay*>(m_plugin);
    if (part) {
        part->AddRef();
        if (out)
            *out = part;
        else
            part->Release();
        return 0;
    }
    if (out) *out = nullptr;
    return -1;
}

roRenderer* roSourceShimRenderer::Duplicate() {
    AddRef();
    return this;
}

int roSourceShimRenderer::OutputFormat(moMediaRecord& out, int index) {
    if (!m_plugin) return -1;
    return m_plugin->OutputFormat(m_mediaKind, out, index);
}

int roSourceShimRenderer::ClassID() {
    return static_cast<int>(z4CC("gxSH"));
}
