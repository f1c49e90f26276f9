#pragma once

#include "roPluginRenderer.h"

#include <string>

class roSourcesPluginMethods;

// Hands out the buffer the input filled last and asks the host for
// thumbnails while the source starts.
class roInlettaVideoRenderer : public roPluginRenderer {
public:
    static constexpr int kMaxThumbnailRequests = 16;

    roInlettaVideoRenderer(roBufferGroup2& group, roSourcesPluginMethods* methods, const char* sourceID);
    ~roInlettaVideoRenderer() override;

    int GetMediaType() override { return 0x7669646F; } // 'vido'
    long long GetDuration() override { return 0; }
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;
    int ChangeConfigurationSettings(const zRecord&, int, zRecord&) override { return 0; }
    void EnteredScope() override {}
    void ExitedScope() override {}

    // Takes over the caller's reference.
    void SetBuffer(roBuffer2* buffer);
    void SetSize(int width, int height);
    void RealFrameHasArrived();
    void UpdateThumbnail();
    void InitThumbnail();
    void Shutdown() {}
    int ThumbnailRequests() const { return m_thumbnailRequests; }

private:
    zCritical* m_ownLock;
    roBuffer2* m_buffer = nullptr;
    roSourcesPluginMethods* m_methods;
    std::string m_sourceID;
    bool m_realFrame = false;
    bool m_thumbnailsEnabled = true;
    int m_thumbnailRequests = 0;
};

// The input's 48 kHz sound through the shared plug-in audio path.
class roInlettaAudioRenderer : public roPluginAudioRenderer {
public:
    explicit roInlettaAudioRenderer(roBufferGroup2& group) : roPluginAudioRenderer(group) {}
    using roPluginAudioRenderer::Cue;
    int GetMediaType() override { return 0x6175646F; } // 'audo'
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;
    long long GetDuration() override { return 0; }
    int ChangeConfigurationSettings(const zRecord&, int, zRecord&) override { return 0; }
    void EnteredScope() override {}
    void ExitedScope() override {}
};
