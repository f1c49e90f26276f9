#include "Media/Mpeg2/Mpeg2PcmStreams.h"

#include "CByteArray.h"
#include "CList.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr long long kTimestampMask = (1LL << 33) - 1;
// By channel_assignment; 0 for the reserved codes.
constexpr int kBluRayChannels[16] = {0, 1, 0, 2, 3, 3, 4, 4, 5, 6, 7, 8, 0, 0, 0, 0};

int StoredFrames(int length, int channels, int bits) {
    const int stored = (channels + 1) & ~1;
    const int frame = stored * (bits == 16 ? 2 : 3);
    return frame > 0 ? length / frame : 0;
}

// One sample per PES packet: make gives the packet's sample (null: none);
// a packet without a PTS is timed from the one before by its sample count.
template <typename Make>
int AssemblePerPacket(CList<CMpeg2ElementaryPacket>* queued, CList<CMpeg2MediaSample>* samples,
                      long long& nextPts, Make make) {
    for (int i = 0; i < queued->GetCount(); ++i) {
        RObject<CMpeg2ElementaryPacket> packet(queued->Get(i));
        if (packet == nullptr) continue;
        RObject<CByteArray> bytes(packet->GetPayload());
        if (bytes == nullptr || bytes->GetLength() <= 4) continue;
        RObject<CMpeg2AudioFrameSample> sample(make(bytes->GetData(), bytes->GetLength()));
        if (sample == nullptr || sample->GetFrameSamples() <= 0 || sample->GetSampleRate() <= 0) continue;
        if (packet->GetPosition() >= 0) sample->SetPosition(packet->GetPosition());
        const long long pts =
            packet->GetPresentationTimestamp() >= 0 ? packet->GetPresentationTimestamp() : nextPts;
        if (pts >= 0) {
            sample->SetPresentationTimestamp(pts);
            sample->SetDecodingTimestamp(pts);
            nextPts =
                (pts + static_cast<long long>(sample->GetFrameSamples()) * 90000 / sample->GetSampleRate()) &
                kTimestampMask;
        }
        const int result = samples->Add(sample);
        if (result < 0) return result;
    }
    queued->Clear();
    return RESULT_OK;
}

} // namespace

CMpeg2BluRayPcmSample::CMpeg2BluRayPcmSample(const unsigned char* bytes, int length, int sampleRate,
                                             int channels, int bitsPerSample)
    : CMpeg2AudioFrameSample(FourCharCode("bpcm"), bytes, length, sampleRate, channels,
                             StoredFrames(length, channels, bitsPerSample)),
      bitsPerSample(bitsPerSample) {}

bool CMpeg2BluRayPcmSample::GetFormat(const unsigned char* header, int& sampleRate, int& channels,
                                      int& bitsPerSample) {
    if (header == nullptr) return false;
    channels = kBluRayChannels[header[2] >> 4];
    switch (header[2] & 0x0F) {
    case 1:
        sampleRate = 48000;
        break;
    case 4:
        sampleRate = 96000;
        break;
    case 5:
        sampleRate = 192000;
        break;
    default:
        return false;
    }
    const int bits = header[3] >> 6;
    if (bits == 0 || channels == 0) return false;
    bitsPerSample = 12 + 4 * bits;
    return true;
}

CMpeg2BluRayPcmStream::CMpeg2BluRayPcmStream() : CMpeg2ElementaryStream(FourCharCode("bpcm")) {
    SetStreamIdentifier(0xBD);
}

int CMpeg2BluRayPcmStream::Fragment() {
    return RESULT_NOT_SUPPORTED;
}

int CMpeg2BluRayPcmStream::Assemble(bool) {
    return AssemblePerPacket(GetPacketList(), GetSampleList(), nextPts,
                             [](const unsigned char* data, int length) -> CMpeg2AudioFrameSample* {
                                 int rate = 0, channels = 0, bits = 0;
                                 if (!CMpeg2BluRayPcmSample::GetFormat(data, rate, channels, bits))
                                     return nullptr;
                                 return new CMpeg2BluRayPcmSample(data + 4, length - 4, rate, channels, bits);
                             });
}

// ---- SMPTE 302M

namespace {

int Aes3Frames(int length, int channels, int bits) {
    return channels > 0 ? static_cast<int>(8LL * length / (static_cast<long long>(channels) * (bits + 4)))
                        : 0;
}

} // namespace

bool CMpeg2Aes3Sample::GetFormat(const unsigned char* header, int available, int& channels,
                                 int& bitsPerSample) {
    if (header == nullptr) return false;
    const int size = header[0] << 8 | header[1];
    const int code = header[3] >> 4 & 3;
    if (code == 3 || size > available) return false;
    channels = 2 * ((header[2] >> 6) + 1);
    bitsPerSample = 16 + 4 * code;
    return true;
}

CMpeg2Aes3Sample::CMpeg2Aes3Sample(const unsigned char* header, const unsigned char* bytes, int length)
    : CMpeg2AudioFrameSample(FourCharCode("302m"), bytes, length, 48000, 2 * ((header[2] >> 6) + 1),
                             Aes3Frames(length, 2 * ((header[2] >> 6) + 1), 16 + 4 * (header[3] >> 4 & 3))),
      bitsPerSample(16 + 4 * (header[3] >> 4 & 3)) {}

CByteArray* CMpeg2Aes3Sample::GetPcm() const {
    RObject<CByteArray> packed(GetSample());
    const int channels = GetChannels();
    const int frames = GetFrameSamples();
    const int width = bitsPerSample == 16 ? 2 : 3;
    CByteArray* pcm = new CByteArray(frames * channels * width);
    const unsigned char* in = packed->GetData();
    unsigned char* out = pcm->GetData();
    long long bit = 0;
    for (int i = 0; i < frames * channels; ++i) {
        unsigned value = 0;
        for (int b = 0; b < bitsPerSample; ++b, ++bit)
            value |= static_cast<unsigned>(in[bit >> 3] >> (7 - (bit & 7)) & 1) << b;
        bit += 4; // V, U, C, F
        if (width == 2) {
            out[0] = static_cast<unsigned char>(value);
            out[1] = static_cast<unsigned char>(value >> 8);
        } else {
            if (bitsPerSample == 20) value <<= 4;
            out[0] = static_cast<unsigned char>(value >> 16);
            out[1] = static_cast<unsigned char>(value >> 8);
            out[2] = static_cast<unsigned char>(value);
        }
        out += width;
    }
    return pcm;
}

CMpeg2Aes3Stream::CMpeg2Aes3Stream() : CMpeg2ElementaryStream(FourCharCode("302m")) {
    SetStreamIdentifier(0xBD);
}

int CMpeg2Aes3Stream::Fragment() {
    return RESULT_NOT_SUPPORTED;
}

int CMpeg2Aes3Stream::Assemble(bool) {
    return AssemblePerPacket(GetPacketList(), GetSampleList(), nextPts,
                             [](const unsigned char* data, int length) -> CMpeg2AudioFrameSample* {
                                 int channels = 0, bits = 0;
                                 if (!CMpeg2Aes3Sample::GetFormat(data, length - 4, channels, bits))
                                     return nullptr;
                                 return new CMpeg2Aes3Sample(data, data + 4, data[0] << 8 | data[1]);
                             });
}

} // namespace Orvelle::Kiv
