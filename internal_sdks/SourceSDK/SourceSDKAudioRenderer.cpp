#include "SourceSDKAudioRenderer.h"

#include "HVPSourceSDKBuffers.h"
#include "SDKCore.h"
#include "SourceSDKFrames.h"
#include "SourceSDKLibrary.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roBufferedFrameInfo.h"
#include "roProcessingBufferingManager.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zTime.h"

#include <cstring>

namespace {

constexpr const char* kLabel = "roSourceSDKAudioRenderer";

moMediaRecord audio_format(int sampleRate, int channels, int bitsPerSample) {
    moMediaRecord format(static_cast<int>(kMoAudio));
    format.SetInt32(kMoSampleRate, sampleRate);
    format.SetInt32(kMoChannels, channels);
    format.SetInt32(kMoBitsPerSample, bitsPerSample);
    return format;
}

} // namespace

SourceSDKAudioRenderer::SourceSDKAudioRenderer(roSourcesPluginMethods*, roBufferGroup2& group,
                                               roProcessingBufferingManager* manager, SDKParameterValidValues* values,
                                               SourceSDKLibrary* library, const char* deviceId, const char* sourceId)
    : roPluginAudioRenderer(group), m_deviceID(deviceId ? deviceId : ""), m_sourceID(sourceId ? sourceId : ""),
      m_manager(manager), m_values(values), m_library(library) {
    SourceSDKLibrary::GetUid(m_deviceID.Str(), m_sourceID.Str(), m_uniqueID);
    if (m_manager) {
        m_manager->AddRef();
        m_manager->SetAudioRenderer(this);
    }
    StartAudio();
}

SourceSDKAudioRenderer::~SourceSDKAudioRenderer() {
    SDKCore::LogMsg(kLabel, "~SourceSDKAudioRenderer", "Uninit Callback, Releasing Manager");
    StopAudio();
    zAutoCritical hold(m_lock);
    if (m_manager) {
        m_manager->SetAudioRenderer(nullptr);
        m_manager->Release();
        m_manager = nullptr;
    }
}

void SourceSDKAudioRenderer::StartAudio() {
    if (m_registered || !m_library) return;
    SDKCore::LogMsg(kLabel, "StartAudio", "Adding Audio Callback\n");
    m_library->RegisterAudioDataArrivedCallback(m_deviceID.Str(), m_sourceID.Str(), &RecieveAudioData, this);
    m_registered = true;
}

void SourceSDKAudioRenderer::StopAudio() {
    if (!m_registered) return;
    if (m_library) m_library->RegisterAudioDataArrivedCallback(m_deviceID.Str(), m_sourceID.Str(), nullptr, nullptr);
    zAutoCritical hold(m_lock);
    m_sampleRate = kSampleRate;
    m_channels = 2;
    m_bitsPerSample = 16;
    m_registered = false;
}

void SourceSDKAudioRenderer::StateChanged(int code) {
    if (code == m_lastState) return;
    if (code != static_cast<int>(z4CC("ksav")) && code != static_cast<int>(z4CC("kunn"))) return;
    m_lastState = code;
    if (m_manager) m_manager->CloseSourceDevice();
}

void SourceSDKAudioRenderer::RecieveAudioData(void* renderer, HVP_AudioBuffer* block) {
    if (renderer && block) static_cast<SourceSDKAudioRenderer*>(renderer)->RecieveAudio(*block);
}

bool SourceSDKAudioRenderer::updated_format(const HVP_AudioBuffer& block) {
    if (block.sampleFormat == m_sampleFormat && block.bitsPerSample == m_bitsPerSample &&
        block.channels == m_channels && block.sampleRate == m_sampleRate)
        return false;
    m_sampleFormat = block.sampleFormat;
    m_bitsPerSample = block.bitsPerSample;
    m_channels = block.channels;
    m_sampleRate = block.sampleRate;
    return true;
}

void SourceSDKAudioRenderer::RecieveAudio(const HVP_AudioBuffer& block) {
    const long long arrival = zTime::MicroNow();
    zAutoCritical hold(m_lock);
    if (!m_manager) return;
    if (m_manager->GetMillisecondsToBuffer() == 0) {
        if (block.data && block.dataSize > 0) OnReceive(block.data, block.dataSize, kSampleRate, kRoPcmLittleEndian);
        return;
    }
    if (updated_format(block) || !(block.flags & HVP_BufferFlagContinues)) {
        SDKCore::LogMsg(kLabel, "RecieveAudio", "Format Changed.  Calling CloseSourceDevice on BufferingManager.\n");
        m_manager->CloseSourceDevice();
    }
    // A block without a sample size or data cannot be measured: dropped.
    const int frames = SourceSDKFrames::AudioSampleFrames(block);
    if (frames <= 0) return;
    roBuffer2* buffer = nullptr;
    if (CreateAudioBuffer(audio_format(m_sampleRate, m_channels, m_bitsPerSample), frames, 0, &buffer) != 0 ||
        !buffer) {
        SDKCore::LogErr(kLabel, "RecieveAudio", "CreateAudioBuffer failed.\n");
        return;
    }
    // Never more than the buffer holds.
    SourceSDKFrames::CopyAudioBlock(block, *buffer);
    auto* info = new roBufferedFrameInfo(buffer, true);
    info->m_sourceTimeStamp = block.timestamp;
    m_manager->AppendDecompressedAudioFrame(info, arrival);
}

int SourceSDKAudioRenderer::cue_buffer(roBuffer2** out) {
    *out = nullptr;
    if (Group().CreateBuffer(audio_format(kSampleRate, 2, 16), kFramesPerCue, 0, out) != 0 || !*out) return -1;
    return 0;
}

int SourceSDKAudioRenderer::Cue(roBuffer2** out, const ro_renderer_params& params) {
    zAutoCritical hold(m_lock);
    if (!out) return -1;
    *out = nullptr;
    if (!m_registered) {
        if (cue_buffer(out) != 0) return -1;
        std::memset((*out)->GetStorage(), 0, static_cast<size_t>((*out)->StorageSize()));
        (*out)->SetDirtiedTime(params.time);
        return 0;
    }
    if (!m_manager) return -1;
    if (m_manager->GetMillisecondsToBuffer() == 0) return roPluginAudioRenderer::Cue(out, params, kSampleRate, m_audioOverrun);
    if (cue_buffer(out) != 0) return -1;
    m_manager->GetAudioForRender(params.time, *out);
    (*out)->SetDirtiedTime(params.time);
    return 0;
}

int SourceSDKAudioRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (xCUnknown::CompareInterfaceName(name, "roXISourceSDKPlugs")) {
        if (out) {
            *out = static_cast<roXISourceSDKPlugs*>(this);
            AddRef();
        }
        return 0;
    }
    return roPluginAudioRenderer::Concrete_QueryInterface(name, out);
}

bool SourceSDKAudioRenderer::BufferingRenderHasInterface(const char* name) {
    return xCUnknown::CompareInterfaceName(name, "roSourceSDKBufferingAudioRenderer");
}

int SourceSDKAudioRenderer::CreateAudioBufferForFrame(roBuffer2** out) {
    return Group().CreateBuffer(audio_format(m_sampleRate, m_channels, m_bitsPerSample), m_sampleRate / 30, 0, out);
}

int SourceSDKAudioRenderer::CreateAudioBuffer(const moMediaRecord& format, int sampleFrames, int flags,
                                              roBuffer2** out) {
    return Group().CreateBuffer(format, sampleFrames, flags, out);
}

bool SourceSDKAudioRenderer::DoConvertAudioFrame(const void* data, int bytes, unsigned int sampleType, double rate,
                                                 int channels, roBuffer2** out) {
    return ConvertAudioFrame(data, bytes, sampleType, static_cast<int>(rate), channels, out);
}
