#include "Media/Mpeg2/Mpeg2AacStreams.h"

#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AudioMuxElement.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "RObject.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr int kAacRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                               22050, 16000, 12000, 11025, 8000,  7350};
constexpr int kAacChannels[8] = {0, 1, 2, 3, 4, 5, 6, 8};
constexpr int kEc3Rates[3] = {48000, 44100, 32000};
constexpr int kEc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr int kEc3Blocks[4] = {1, 2, 3, 6};

} // namespace

// ---- ADTS

CMpeg2AacSample::CMpeg2AacSample(const unsigned char* bytes, int length)
    : CMpeg2AudioFrameSample(FourCharCode("ADTS"), bytes, length, kAacRates[(bytes[2] >> 2 & 0x0F) % 13],
                             kAacChannels[(bytes[2] & 1) << 2 | bytes[3] >> 6], 1024 * ((bytes[6] & 3) + 1)) {
}

int CMpeg2AacSample::GetFrameLength(const unsigned char* h) {
    if (h == nullptr || h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return 0;
    if ((h[2] >> 2 & 0x0F) >= 13) return 0;
    const int length = (h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5;
    const int header = (h[1] & 1) != 0 ? 7 : 9;
    return length > header ? length : 0;
}

int CMpeg2AacSample::GetProfile() const {
    RObject<CByteArray> frame(GetSample());
    return frame->GetData(2) >> 6;
}

int CMpeg2AacSample::GetSamplingFrequencyIndex() const {
    RObject<CByteArray> frame(GetSample());
    return frame->GetData(2) >> 2 & 0x0F;
}

int CMpeg2AacSample::GetChannelConfiguration() const {
    RObject<CByteArray> frame(GetSample());
    return (frame->GetData(2) & 1) << 2 | frame->GetData(3) >> 6;
}

CByteArray* CMpeg2AacSample::GetRawData() const {
    RObject<CByteArray> frame(GetSample());
    const int header = (frame->GetData(1) & 1) != 0 ? 7 : 9;
    const int length = frame->GetLength() > header ? frame->GetLength() - header : 0;
    return new CByteArray(frame->GetData() + header, length);
}

CMpeg2AacStream::CMpeg2AacStream() : CMpeg2FramedAudioStream(FourCharCode("ADTS"), 0xC0) {}

int CMpeg2AacStream::ProbeFrame(const unsigned char* bytes) {
    return CMpeg2AacSample::GetFrameLength(bytes);
}

CMpeg2AudioFrameSample* CMpeg2AacStream::MakeFrame(const unsigned char* bytes, int length) {
    return new CMpeg2AacSample(bytes, length);
}

// ---- LOAS

CMpeg2AacLoasSample::CMpeg2AacLoasSample(const unsigned char* bytes, int length,
                                         CMpeg4AudioSpecificConfigData* config, CByteArray* payload)
    // Frames before the first configuration are timed as at 48 kHz.
    : CMpeg2AudioFrameSample(
          FourCharCode("LOAS"), bytes, length, config != nullptr ? config->GetSamplingFrequency() : 48000,
          config != nullptr ? kAacChannels[config->GetChannelConfiguration() & 7] : 0, 1024),
      config(AddReference(config)), raw(AddReference(payload)) {}

CMpeg2AacLoasSample::~CMpeg2AacLoasSample() {
    ReleaseReference(config);
    ReleaseReference(raw);
}

bool CMpeg2AacLoasSample::IsReference() {
    return CMpeg2MediaSample::IsReference() && config != nullptr;
}

CMpeg4AudioSpecificConfigData* CMpeg2AacLoasSample::GetAudioSpecificConfig() const {
    return AddReference(config);
}

CByteArray* CMpeg2AacLoasSample::GetRawData() const {
    return AddReference(raw);
}

int CMpeg2AacLoasSample::GetFrameLength(const unsigned char* h) {
    if (h == nullptr || h[0] != 0x56 || (h[1] & 0xE0) != 0xE0) return 0;
    const int length = ((h[1] & 0x1F) << 8 | h[2]) + 3;
    return length > 3 ? length : 0;
}

int CMpeg2AacLoasStream::ParseMuxElement(const unsigned char* bytes, int length,
                                         CMpeg4AudioSpecificConfigData*& config, CByteArray*& payload) {
    payload = nullptr;
    if (bytes == nullptr || length <= 0) return RESULT_FORMAT_ERROR;
    // The element reads from a view of the caller's bytes; its payload is its own.
    RObject<CByteArray> view(new CByteArray(length, const_cast<unsigned char*>(bytes), nullptr));
    RObject<CMpeg4AudioMuxElement> element(new CMpeg4AudioMuxElement());
    int result = element->Read(view);
    if (result < 0) return result;
    RObject<CMpeg4AudioSpecificConfig> carried(element->GetAudioSpecificConfig());
    if (carried != nullptr) {
        // The configuration in its written form is what the track is described with.
        int written = 0;
        if ((result = carried->GetLength(&written)) < 0) return result;
        const std::vector<unsigned char> zeros(static_cast<size_t>(written), 0);
        RObject<CByteArray> asc(new CByteArray(zeros.data(), written));
        if ((result = carried->Write(asc)) < 0) return result;
        RObject<CMpeg4AudioSpecificConfigData> parsed(new CMpeg4AudioSpecificConfigData());
        if (parsed->Read(asc->GetData(), written) < 0) return RESULT_FORMAT_ERROR;
        if (parsed->GetChannelConfiguration() <= 0 || parsed->GetChannelConfiguration() > 7)
            return RESULT_NOT_SUPPORTED;
        ReleaseReference(config);
        config = parsed.SafeAcquire();
    }
    if (config == nullptr) return RESULT_OK;
    payload = element->GetPayload();
    return RESULT_OK;
}

CMpeg2AacLoasStream::CMpeg2AacLoasStream() : CMpeg2FramedAudioStream(FourCharCode("LOAS"), 0xC0) {}

CMpeg2AacLoasStream::~CMpeg2AacLoasStream() {
    ReleaseReference(config);
}

void CMpeg2AacLoasStream::SetAudioSpecificConfig(CMpeg4AudioSpecificConfigData* value) {
    AddReference(value);
    ReleaseReference(config);
    config = value;
}

int CMpeg2AacLoasStream::ProbeFrame(const unsigned char* bytes) {
    return CMpeg2AacLoasSample::GetFrameLength(bytes);
}

CMpeg2AudioFrameSample* CMpeg2AacLoasStream::MakeFrame(const unsigned char* bytes, int length) {
    CByteArray* payload = nullptr;
    // A frame whose element does not parse keeps its bytes but carries no payload.
    if (ParseMuxElement(bytes + 3, length - 3, config, payload) < 0) {
        ReleaseReference(payload);
        payload = nullptr;
    }
    RObject<CByteArray> held(payload);
    return new CMpeg2AacLoasSample(bytes, length, config, held);
}

// ---- E-AC-3

CMpeg2Ec3Sample::CMpeg2Ec3Sample(const unsigned char* bytes, int length, int sampleRate, int channels,
                                 int frameSamples)
    : CMpeg2AudioFrameSample(FourCharCode("ec-3"), bytes, length, sampleRate, channels, frameSamples) {}

int CMpeg2Ec3Sample::GetFrameLength(const unsigned char* h, int& sampleRate, int& channels,
                                    int& frameSamples) {
    if (h == nullptr || h[0] != 0x0B || h[1] != 0x77) return 0;
    const int bsid = h[5] >> 3;
    if (bsid <= 10 || bsid > 16) return 0;
    const int streamType = h[2] >> 6;
    if (streamType == 3) return 0;
    const int rateCode = h[4] >> 6;
    int blocks = 6;
    if (rateCode == 3) {
        const int halfCode = h[4] >> 4 & 3;
        if (halfCode == 3) return 0;
        sampleRate = kEc3Rates[halfCode] / 2;
    } else {
        sampleRate = kEc3Rates[rateCode];
        blocks = kEc3Blocks[h[4] >> 4 & 3];
    }
    channels = kEc3Channels[h[4] >> 1 & 7] + (h[4] & 1);
    // A dependent substream extends the independent frame before it: no time of its own.
    frameSamples = streamType == 1 ? 0 : 256 * blocks;
    return GetFrameLength(h);
}

CMpeg2Ec3Stream::CMpeg2Ec3Stream() : CMpeg2FramedAudioStream(FourCharCode("ec-3"), 0xBD) {}

int CMpeg2Ec3Stream::ProbeFrame(const unsigned char* bytes) {
    int rate = 0, channels = 0, samples = 0;
    return CMpeg2Ec3Sample::GetFrameLength(bytes, rate, channels, samples);
}

CMpeg2AudioFrameSample* CMpeg2Ec3Stream::MakeFrame(const unsigned char* bytes, int length) {
    int rate = 0, channels = 0, samples = 0;
    CMpeg2Ec3Sample::GetFrameLength(bytes, rate, channels, samples);
    return new CMpeg2Ec3Sample(bytes, length, rate, channels, samples);
}

} // namespace Orvelle::Kiv
