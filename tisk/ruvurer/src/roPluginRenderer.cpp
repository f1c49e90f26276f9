#include "roPluginRenderer.h"

#include "KivcoreCreate.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/PropertyKeys.h"
#include "moKivAudio.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roPluginRingBuffer.h"
#include "zAutoCritical.h"
#include "zCritical.h"

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

roPluginRenderer::roPluginRenderer(roBufferGroup2& group)
    : roRenderer2(group), m_lock(zCritical::Factory(1)) {}

roPluginRenderer::~roPluginRenderer() {
    delete m_lock;
}

int roPluginRenderer::OutputFormat(int kind, moMediaRecord& out, int) {
    if (static_cast<unsigned>(kind) == kMoAudio) {
        out.SetInt32(kMoType, static_cast<int>(kMoAudio));
        out.SetInt32(kMoSampleRate, roPluginAudioRenderer::kSampleRate);
        out.SetInt32(kMoChannels, 2);
        out.SetInt32(kMoBitsPerSample, 16);
        return 0;
    }
    if (static_cast<unsigned>(kind) == kMoVideo) {
        out.SetInt32(kMoType, static_cast<int>(kMoVideo));
        out.SetInt32(kMoWidth, m_outputWidth);
        out.SetInt32(kMoHeight, m_outputHeight);
        out.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
        return 0;
    }
    return -1;
}

namespace {

moMediaRecord pcm_format(int sampleRate, int channels) {
    moMediaRecord format(static_cast<int>(kMoAudio));
    format.SetInt32(kMoSampleRate, sampleRate);
    format.SetInt32(kMoChannels, channels);
    format.SetInt32(kMoBitsPerSample, 16);
    return format;
}

} // namespace

roPluginAudioRenderer::roPluginAudioRenderer(roBufferGroup2& group)
    : roPluginRenderer(group), m_ring(new roPluginRingBuffer(kRingSize, true)) {}

roPluginAudioRenderer::~roPluginAudioRenderer() {
    // The converter goes before the ring and the bases.
    if (m_converter) {
        m_converter->End();
        m_converter->Release();
        m_converter = nullptr;
    }
}

int roPluginAudioRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (name && std::strcmp(name, "roXIAudioLiveDelay") == 0) {
        if (out) {
            *out = static_cast<roXIAudioLiveDelay*>(this);
            AddRef();
        }
        return 0;
    }
    if (out) *out = nullptr;
    return -1;
}

void roPluginAudioRenderer::SetChangingResolution(bool changing) {
    zAutoCritical hold(m_lock);
    m_muted = changing;
    if (!changing) {
        m_tailSilencePending = true;
        m_silentCueCount = 0;
    }
}

bool roPluginAudioRenderer::OnReceive(const void* data, int length, int sampleRate, unsigned bufferType) {
    if (!data || length <= 0) return false;
    if (sampleRate == kSampleRate && bufferType == kRoPcmLittleEndian) {
        m_ring->Write(data, static_cast<unsigned>(length));
        return true;
    }
    roBuffer2* converted = nullptr;
    if (!ConvertAudioFrame(data, length, bufferType, sampleRate, 2, &converted)) return false;
    m_ring->Write(converted->GetStorage(), static_cast<unsigned>(converted->StorageSize()));
    converted->Release();
    return true;
}

bool roPluginAudioRenderer::ConvertAudioFrame(const void* data, int length, unsigned bufferType,
                                              int sampleRate, int channels, roBuffer2** out) {
    if (!out) return false;
    *out = nullptr;
    if (bufferType != kRoPcmLittleEndian || !data || length <= 0 || channels < 1) return false;
    if (!m_converter) {
        // Set up once: later blocks are taken to have the first block's rate and channels.
        RObject<CAudioProperties> input;
        RObject<CAudioConverter> converter;
        if (KivAudioPropertiesFromMediaRecord(pcm_format(sampleRate, channels), input) < 0) return false;
        CreateAudioConverter(converter, kRoSampleRateConverter);
        if (!converter.ObjectPointer() || converter->SetInputProperties(input.ObjectPointer()) < 0 ||
            converter->SetProperty(CodeBookProperty::AudioConverter::SampleRate, int32_t(kSampleRate)) < 0 ||
            converter->SetOutputFormat(kRoPcmLittleEndian) < 0 || converter->Begin() < 0)
            return false;
        m_converter = converter.ObjectPointer();
        m_converter->AddRef();
    }
    const int frameBytes = 2 * channels;
    RObject<CAudioSample> sample;
    CreateAudioSample(sample, length / frameBytes, 1);
    if (!sample.ObjectPointer()) return false;
    // Shown in place: the block outlives the conversion.
    if (KIV_SetAudioSampleData(sample, static_cast<unsigned char*>(const_cast<void*>(data)),
                               length / frameBytes * frameBytes, false) < 0)
        return false;
    CAudioSample* first = nullptr;
    int variant = 0, pending = 0;
    if (m_converter->Convert(sample.ObjectPointer(), 0, first, variant, pending) < 0) {
        ReleaseReference(first);
        return false;
    }
    // A block longer than the converter's step comes out in pieces: keep them all.
    std::vector<RObject<CAudioSample>> pieces;
    if (first) pieces.emplace_back(first);
    for (;;) {
        CAudioSample* more = nullptr;
        if (m_converter->ReadSample(more) != 0 || !more) break;
        pieces.emplace_back(more);
    }
    std::vector<unsigned char> bytes;
    for (RObject<CAudioSample>& piece : pieces) {
        RObject<CLockedDataReference> locked(piece->GetLockedDataReference());
        if (!locked.ObjectPointer() || !locked->GetData() || locked->GetLength() <= 0) continue;
        bytes.insert(bytes.end(), locked->GetData(), locked->GetData() + locked->GetLength());
    }
    if (bytes.empty()) return false;
    roBuffer2* buffer = nullptr;
    if (Group().CreateBuffer(pcm_format(kSampleRate, 2), static_cast<int>(bytes.size() / 4), 0, &buffer) !=
            0 ||
        !buffer)
        return false;
    const size_t count = std::min(bytes.size(), static_cast<size_t>(buffer->StorageSize()));
    std::memcpy(buffer->GetStorage(), bytes.data(), count);
    *out = buffer;
    return true;
}

int roPluginAudioRenderer::Cue(roBuffer2** out, const ro_renderer_params& params, int, int latencyLimit) {
    zAutoCritical hold(m_lock);
    if (!out) return -1;
    *out = nullptr;
    roBuffer2* buffer = nullptr;
    // Without a buffer there is nothing to hand out; the state stays as it was.
    if (Group().CreateBuffer(pcm_format(kSampleRate, 2), kFramesPerCue, 0, &buffer) != 0 || !buffer)
        return -1;
    const int cueSize = buffer->StorageSize();
    unsigned char* destination = buffer->GetStorage();
    const long long time = params.time;

    // Every consumer of this renderer (the programme and the preview, say) cues it with its own
    // render time, some a cue behind the others. Only a cue at the newest time moves the timeline:
    // one behind it reads its own stretch, which would otherwise look piled up (or run dry) and
    // move the timeline under the others. A time far behind the newest is a new clock.
    const bool newest = time >= m_newestCueTime || m_newestCueTime - time > kNewClockMicros;
    if (newest) m_newestCueTime = time;
    if (!m_primed && newest) {
        m_primed = m_ring->AvailableData() > kPrimeBytes - 1;
        if (m_primed) {
            m_anchorPosition = static_cast<int>(m_ring->CurrentWritePosition()) - kPrimeBytes;
            m_anchorTime = time;
        }
    }
    const long long quiet = m_ring->ElapseTimeSinceLastWrite();
    const bool play = quiet < latencyLimit * 33333LL && m_primed && time >= m_anchorTime && !m_muted;
    if (!play) {
        std::memset(destination, 0, static_cast<size_t>(cueSize));
        if (m_primed && quiet > kQuietResetMicros) {
            m_ring->MakeEmpty();
            m_primed = false;
        }
    } else if (m_tailSilencePending) {
        std::memset(destination, 0, static_cast<size_t>(cueSize));
        if (m_silentCueCount >= 11) m_tailSilencePending = false;
        ++m_silentCueCount;
    } else {
        const long long size = kRingSize;
        long long position =
            m_anchorPosition +
            static_cast<long long>(static_cast<double>(time - m_anchorTime) * kBytesPerSecond / 1e6);
        position %= size;
        if (position < 0) position += size;
        if (position & 1) ++position;
        m_ring->Seek(static_cast<unsigned>(position));
        const unsigned available = m_ring->AvailableData();
        // Sound has piled up: re-anchor behind the newest sound at the next cue.
        if (newest && available > static_cast<unsigned>(latencyLimit) * static_cast<unsigned>(cueSize))
            m_primed = false;
        if (available < static_cast<unsigned>(cueSize)) {
            if (newest) m_anchorPosition -= cueSize;
            std::memset(destination, 0, static_cast<size_t>(cueSize));
        } else {
            int delayBytes = static_cast<int>(kBytesPerSecond * m_audioDelay.load());
            if (delayBytes & 1) ++delayBytes;
            m_ring->SeekRelative(-static_cast<long long>(delayBytes));
            m_ring->Read(destination, static_cast<unsigned>(cueSize));
        }
    }
    buffer->SetDirtiedTime(time);
    *out = buffer;
    return 0;
}
