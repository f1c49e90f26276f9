#include "Media/Mpeg2/Mpeg2AacStreams.h"

#include "CByteArray.h"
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

// MSB-first bits of a byte run; reading past the end sets a flag instead.
class Bits {
public:
    Bits(const unsigned char* data, int length) : data(data), total(static_cast<long long>(length) * 8) {}

    unsigned Get(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) {
            if (position >= total) {
                over = true;
                return 0;
            }
            value = value << 1 | ((data[position >> 3] >> (7 - (position & 7))) & 1);
            ++position;
        }
        return value;
    }
    long long Position() const { return position; }
    bool Over() const { return over; }
    // count bits from the position, packed into bytes (the last padded with 0).
    std::vector<unsigned char> Copy(long long count) {
        std::vector<unsigned char> out(static_cast<size_t>((count + 7) / 8), 0);
        for (long long i = 0; i < count; ++i)
            if (Get(1) != 0) out[static_cast<size_t>(i >> 3)] |= static_cast<unsigned char>(0x80 >> (i & 7));
        return out;
    }

private:
    const unsigned char* data;
    long long total;
    long long position = 0;
    bool over = false;
};

unsigned LatmValue(Bits& bits) {
    const unsigned count = bits.Get(2);
    unsigned value = 0;
    for (unsigned i = 0; i <= count; ++i)
        value = value << 8 | bits.Get(8);
    return value;
}

int ObjectType(Bits& bits) {
    int type = static_cast<int>(bits.Get(5));
    if (type == 31) type = 32 + static_cast<int>(bits.Get(6));
    return type;
}

void FrequencyIndex(Bits& bits) {
    if (bits.Get(4) == 15) bits.Get(24);
}

// Walks an AudioSpecificConfig of the AAC family; false for one this
// parser cannot measure (a program config element or another coding).
bool SkipAudioSpecificConfig(Bits& bits) {
    int type = ObjectType(bits);
    FrequencyIndex(bits);
    const unsigned channels = bits.Get(4);
    if (type == 5 || type == 29) {
        FrequencyIndex(bits);
        type = ObjectType(bits);
        if (type == 22) bits.Get(4);
    }
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: {
        bits.Get(1); // frameLengthFlag
        if (bits.Get(1) != 0) bits.Get(14);
        const unsigned extension = bits.Get(1);
        if (channels == 0) return false;
        if (type == 6 || type == 20) bits.Get(3);
        if (extension != 0) {
            if (type == 22) bits.Get(16);
            if (type == 17 || type == 19 || type == 20 || type == 23) bits.Get(3);
            bits.Get(1);
        }
        return !bits.Over();
    }
    default:
        return false;
    }
}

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
    : CMpeg2AudioFrameSample(
          FourCharCode("LOAS"), bytes, length, config != nullptr ? config->GetSamplingFrequency() : 0,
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
    Bits bits(bytes, length);
    if (bits.Get(1) == 0) {
        // StreamMuxConfig
        const unsigned version = bits.Get(1);
        if (version != 0 && bits.Get(1) != 0) return RESULT_NOT_SUPPORTED;
        if (version != 0) LatmValue(bits);
        const unsigned sameFraming = bits.Get(1);
        const unsigned subFrames = bits.Get(6);
        const unsigned programs = bits.Get(4);
        const unsigned layers = bits.Get(3);
        if (sameFraming == 0 || subFrames != 0 || programs != 0 || layers != 0) return RESULT_NOT_SUPPORTED;
        long long ascBits = 0;
        if (version != 0) {
            ascBits = LatmValue(bits);
            if (ascBits <= 0 || ascBits > 8 * length) return RESULT_FORMAT_ERROR;
        }
        const long long start = bits.Position();
        Bits measure = bits;
        if (!SkipAudioSpecificConfig(measure)) return RESULT_FORMAT_ERROR;
        if (version == 0) ascBits = measure.Position() - start;
        const std::vector<unsigned char> asc = bits.Copy(ascBits);
        if (bits.Over()) return RESULT_FORMAT_ERROR;
        RObject<CMpeg4AudioSpecificConfigData> parsed(new CMpeg4AudioSpecificConfigData());
        if (parsed->Read(asc.data(), static_cast<int>(asc.size())) < 0) return RESULT_FORMAT_ERROR;
        if (parsed->GetChannelConfiguration() <= 0 || parsed->GetChannelConfiguration() > 7)
            return RESULT_NOT_SUPPORTED;
        if (bits.Get(3) != 0) return RESULT_NOT_SUPPORTED; // frameLengthType: byte lengths only
        bits.Get(8);                                       // latmBufferFullness
        if (bits.Get(1) != 0) {
            if (version != 0)
                LatmValue(bits);
            else
                while (bits.Get(1) != 0 && !bits.Over())
                    bits.Get(8);
        }
        if (bits.Get(1) != 0) bits.Get(8);
        if (bits.Over()) return RESULT_FORMAT_ERROR;
        ReleaseReference(config);
        config = parsed.SafeAcquire();
    }
    if (config == nullptr) return RESULT_OK;
    // PayloadLengthInfo then PayloadMux of the one subframe.
    long long size = 0;
    unsigned part = 0;
    do {
        part = bits.Get(8);
        size += part;
    } while (part == 255 && !bits.Over());
    if (bits.Over() || bits.Position() + 8 * size > 8LL * length) return RESULT_FORMAT_ERROR;
    const std::vector<unsigned char> raw = bits.Copy(8 * size);
    payload = new CByteArray(raw.data(), static_cast<int>(raw.size()));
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
