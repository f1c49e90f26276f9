#pragma once

#include "roBufferingAudioRenderer.h"
#include "roPluginRenderer.h"
#include "roXISourceSDKPlugs.h"
#include "zString.h"

class SDKParameterValidValues;
class roSourcesPluginMethods;
class SourceSDKLibrary;
class roProcessingBufferingManager;
struct HVP_AudioBuffer;

// The audio renderer of one source-SDK source. Blocks the plug-in pushes on its own thread are
// queued in the source's buffering manager, or with no buffering time written into the plug-in
// audio ring; each cue gives one thirtieth of a second of 44,100 Hz stereo 16-bit sound.
class SourceSDKAudioRenderer : public roPluginAudioRenderer,
                               public roBufferingAudioRenderer,
                               public roXISourceSDKPlugs {
public:
    static constexpr int kDefaultAudioOverrun = 7;

    // Takes its own reference on the manager, registers with it and starts receiving. The values
    // and the library are not owned.
    SourceSDKAudioRenderer(roSourcesPluginMethods* methods, roBufferGroup2& group, roProcessingBufferingManager* manager,
                           SDKParameterValidValues* values, SourceSDKLibrary* library, const char* deviceId,
                           const char* sourceId);
    ~SourceSDKAudioRenderer() override;

    using roPluginAudioRenderer::Cue;
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;
    int ChangeConfigurationSettings(const zRecord&, int, zRecord&) override { return -1; }

    int QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
    int AddRef() override { return zRefCount::AddRef(); }
    int Release() override { return zRefCount::Release(); }
    // "roXISourceSDKPlugs", and the live-delay interface of the base.
    int Concrete_QueryInterface(const char* name, void** out) override;

    // roBufferingAudioRenderer
    bool BufferingRenderHasInterface(const char* name) override;
    int CreateAudioBufferForFrame(roBuffer2** out) override;
    int CreateAudioBuffer(const moMediaRecord& format, int sampleFrames, int flags, roBuffer2** out) override;
    bool DoConvertAudioFrame(const void* data, int bytes, unsigned int sampleType, double rate, int channels,
                             roBuffer2** out) override;

    // roXISourceSDKPlugs
    bool isHDVSource() override { return m_hdv; }
    void setHDVSource(bool hdv) { m_hdv = hdv; }
    void GetSourceSDKUniqueID(zString& out) override { out = m_uniqueID; }
    bool WantShotEvents() override { return false; }

    void SetAudioOverrun(int overrun) { m_audioOverrun = overrun; }
    int AudioOverrun() const { return m_audioOverrun; }

    void StartAudio();
    void StopAudio();
    void StateChanged(int code);
    // One block from the plug-in's thread.
    void RecieveAudio(const HVP_AudioBuffer& block);
    static void RecieveAudioData(void* renderer, HVP_AudioBuffer* block);

private:
    // Stores a new format: whether it differs from the current one.
    bool updated_format(const HVP_AudioBuffer& block);
    // A 44,100 Hz stereo 16-bit buffer of one cue.
    int cue_buffer(roBuffer2** out);

    int m_sampleRate = kSampleRate;
    int m_channels = 2;
    int m_bitsPerSample = 16;
    unsigned m_sampleFormat = 0;
    zString m_deviceID, m_sourceID, m_uniqueID;
    int m_lastState = 0;
    bool m_registered = false;
    int m_audioOverrun = kDefaultAudioOverrun;
    bool m_hdv = false;
    roProcessingBufferingManager* m_manager;
    SDKParameterValidValues* m_values;
    SourceSDKLibrary* m_library;
};
