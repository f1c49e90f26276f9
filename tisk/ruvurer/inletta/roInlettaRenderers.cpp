#include "roInlettaRenderers.h"

#include "roBuffer2.h"
#include "roSourcesPluginMethods.h"
#include "zAutoCritical.h"
#include "zCritical.h"

roInlettaVideoRenderer::roInlettaVideoRenderer(roBufferGroup2& group, roSourcesPluginMethods* methods,
                                               const char* sourceID)
    : roPluginRenderer(group), m_ownLock(zCritical::Factory(1)), m_methods(methods), m_sourceID(sourceID ? sourceID : "") {
    if (m_methods) m_methods->AddRef();
}

roInlettaVideoRenderer::~roInlettaVideoRenderer() {
    if (m_buffer) m_buffer->Release();
    delete m_ownLock;
    if (m_methods) m_methods->Release();
}

void roInlettaVideoRenderer::SetBuffer(roBuffer2* buffer) {
    zAutoCritical hold(m_ownLock);
    if (m_buffer) m_buffer->Release();
    m_buffer = buffer;
}

void roInlettaVideoRenderer::SetSize(int width, int height) {
    zAutoCritical hold(m_lock);
    m_outputWidth = width;
    m_outputHeight = height;
}

int roInlettaVideoRenderer::Cue(roBuffer2** out, const ro_renderer_params& params) {
    zAutoCritical base(m_lock);
    zAutoCritical hold(m_ownLock);
    if (m_realFrame) m_thumbnailsEnabled = false;
    if (!out) return 0;
    *out = m_buffer;
    if (m_buffer) {
        m_buffer->AddRef();
        m_buffer->SetDisplayWidth(m_buffer->Width());
        m_buffer->SetDisplayHeight(m_buffer->Height());
        m_buffer->SetDirtiedTime(params.time);
    }
    return 0;
}

void roInlettaVideoRenderer::RealFrameHasArrived() {
    bool request;
    {
        zAutoCritical hold(m_ownLock);
        m_realFrame = true;
        request = m_thumbnailsEnabled;
    }
    if (request) UpdateThumbnail();
}

void roInlettaVideoRenderer::UpdateThumbnail() {
    {
        zAutoCritical hold(m_ownLock);
        if (m_thumbnailRequests >= kMaxThumbnailRequests && m_realFrame) m_thumbnailsEnabled = false;
        ++m_thumbnailRequests;
    }
    if (m_methods) m_methods->RequestThumbnailUpdate(m_sourceID.c_str());
}

void roInlettaVideoRenderer::InitThumbnail() {
    zAutoCritical hold(m_ownLock);
    m_realFrame = false;
    m_thumbnailsEnabled = true;
    m_thumbnailRequests = 0;
}

int roInlettaAudioRenderer::Cue(roBuffer2** out, const ro_renderer_params& params) {
    return roPluginAudioRenderer::Cue(out, params, 48000, 3);
}
