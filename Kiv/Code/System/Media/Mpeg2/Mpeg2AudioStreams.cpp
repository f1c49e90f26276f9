#include "Media/Mpeg2/Mpeg2AudioStreams.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/Mpeg2/CMpeg2DvdSubstream.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr long long kTimestampMask = (1LL << 33) - 1;

// kbit/s by MPEG-1 layer I, II, III and by MPEG-2/2.5 layer I, then II and III.
constexpr int kBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int kMpeg1Rates[3] = {44100, 48000, 32000};

// AC-3 frame sizes in 16-bit words by frmsizecod, for 48, 44.1 and 32 kHz.
constexpr short kAc3Words[3][38] = {
    {64,  64,  80,  80,  96,  96,  112, 112, 128, 128, 160, 160, 192, 192,  224,  224,  256,  256,  320,
     320, 384, 384, 448, 448, 512, 512, 640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280},
    {69,  70,  87,  88,  104, 105, 121, 122, 139, 140, 174, 175, 208, 209,  243,  244,  278,  279,  348,
     349, 417, 418, 487, 488, 557, 558, 696, 697, 835, 836, 975, 976, 1114, 1115, 1253, 1254, 1393, 1394},
    {96,  96,  120, 120, 144, 144, 168, 168, 192, 192,  240,  240,  288,  288,  336,  336,  384,  384,  480,
     480, 576, 576, 672, 672, 768, 768, 960, 960, 1152, 1152, 1344, 1344, 1536, 1536, 1728, 1728, 1920, 1920},
};
constexpr int kAc3Rates[3] = {48000, 44100, 32000};
constexpr int kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

} // namespace

// ---- samples

CMpeg2AudioFrameSample::CMpeg2AudioFrameSample(uint32_t type, const unsigned char* bytes, int length,
                                               int sampleRate, int channels, int frameSamples)
    : CMpeg2MediaSample(type), frame(new CByteArray(bytes, length)), sampleRate(sampleRate),
      channels(channels), frameSamples(frameSamples) {}

CMpeg2AudioFrameSample::~CMpeg2AudioFrameSample() {
    ReleaseReference(frame);
}

int CMpeg2AudioFrameSample::GetLength() {
    return frame != nullptr ? frame->GetLength() : 0;
}

void CMpeg2AudioFrameSample::ReplaceFrame(CByteArray* bytes, int rate, int channelCount, int samples) {
    AddReference(bytes);
    ReleaseReference(frame);
    frame = bytes;
    sampleRate = rate;
    channels = channelCount;
    frameSamples = samples;
}

int CMpeg2AudioFrameSample::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* bytes = new CByteArray(length);
    const int got = length > 0 ? stream->Read(bytes->GetData(), length) : 0;
    if (got != length) {
        bytes->Release();
        return got < 0 ? got : RESULT_END_OF_STREAM;
    }
    ReleaseReference(frame);
    frame = bytes;
    return RESULT_OK;
}

int CMpeg2AudioFrameSample::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (frame == nullptr) return RESULT_OK;
    const int result = stream->Write(frame);
    return result < 0 ? result : RESULT_OK;
}

CMpeg2AudioSample::CMpeg2AudioSample(const unsigned char* bytes, int length, int sampleRate, int channels,
                                     int frameSamples)
    : CMpeg2AudioFrameSample(FourCharCode("mpga"), bytes, length, sampleRate, channels, frameSamples) {}

int CMpeg2AudioSample::GetFrameLength(const unsigned char* header, int& sampleRate, int& channels,
                                      int& frameSamples) {
    if (header == nullptr || header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return 0;
    const int version = header[1] >> 3 & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = header[1] >> 1 & 3;   // 3 layer I, 2 layer II, 1 layer III
    const int rateIndex = header[2] >> 2 & 3;
    const int bitRateIndex = header[2] >> 4;
    if (version == 1 || layer == 0 || rateIndex == 3 || bitRateIndex == 0 || bitRateIndex == 15) return 0;
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bitRate = kBitRates[table][bitRateIndex] * 1000;
    const int rate = kMpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int padding = header[2] >> 1 & 1;
    int length = 0;
    if (layer == 3) {
        length = (12 * bitRate / rate + padding) * 4;
        frameSamples = 384;
    } else if (layer == 2 || mpeg1) {
        length = 144 * bitRate / rate + padding;
        frameSamples = 1152;
    } else {
        length = 72 * bitRate / rate + padding;
        frameSamples = 576;
    }
    sampleRate = rate;
    channels = (header[3] >> 6) == 3 ? 1 : 2;
    return length;
}

const int CMpeg2AudioSample::Mpeg1Layer1BitRate[16] = {0,      32000,  64000,  96000,  128000, 160000,
                                                       192000, 224000, 256000, 288000, 320000, 352000,
                                                       384000, 416000, 448000, 0};
const int CMpeg2AudioSample::Mpeg1Layer2BitRate[16] = {0,      32000,  48000,  56000,  64000,  80000,
                                                       96000,  112000, 128000, 160000, 192000, 224000,
                                                       256000, 320000, 384000, 0};
const int CMpeg2AudioSample::Mpeg1Layer3BitRate[16] = {0,      32000,  40000,  48000,  56000,  64000,
                                                       80000,  96000,  112000, 128000, 160000, 192000,
                                                       224000, 256000, 320000, 0};
const int CMpeg2AudioSample::Mpeg2Layer1BitRate[16] = {0,      32000,  48000,  56000,  64000,  80000,
                                                       96000,  112000, 128000, 144000, 160000, 176000,
                                                       192000, 224000, 256000, 0};
const int CMpeg2AudioSample::Mpeg2Layer23BitRate[16] = {0,      8000,   16000,  24000, 32000, 40000,
                                                        48000,  56000,  64000,  80000, 96000, 112000,
                                                        128000, 144000, 160000, 0};

CMpeg2AudioSample::CMpeg2AudioSample() : CMpeg2AudioFrameSample(FourCharCode("mpga"), nullptr, 0, 0, 2, 0) {}

bool CMpeg2AudioSample::HasSyncWord(const unsigned char* header) {
    return header != nullptr && header[0] == 0xFF && header[1] >= 0xF0;
}

int CMpeg2AudioSample::GetLayer(const unsigned char* header) {
    const int code = header[1] >> 1 & 3;
    return code == 0 ? 0 : 4 - code;
}

const unsigned char* CMpeg2AudioSample::Header() const {
    RObject<CByteArray> frame(GetSample());
    // The sample holds the array, so its bytes outlive the reference taken here.
    return frame != nullptr && frame->GetLength() >= 4 ? frame->GetData() : nullptr;
}

int CMpeg2AudioSample::GetFrameLength() const {
    const unsigned char* header = Header();
    int rate = 0, channels = 0, frameSamples = 0;
    return header != nullptr && HasSyncWord(header) ? GetFrameLength(header, rate, channels, frameSamples)
                                                    : 0;
}

int CMpeg2AudioSample::GetLayer() const {
    const unsigned char* header = Header();
    return header != nullptr ? GetLayer(header) : 0;
}

int CMpeg2AudioSample::GetSamplingFrequency() const {
    const unsigned char* header = Header();
    if (header == nullptr || GetSamplingFrequencyIndex(header) == 3) return 0;
    return kMpeg1Rates[GetSamplingFrequencyIndex(header)] >> ((header[1] & 0x08) != 0 ? 0 : 1);
}

int CMpeg2AudioSample::GetChannelMode() const {
    const unsigned char* header = Header();
    return header != nullptr ? header[3] >> 6 : 0;
}

int CMpeg2AudioSample::GetHeaderChannels() const {
    return GetChannelMode() == 3 && Header() != nullptr ? 1 : 2;
}

int CMpeg2AudioSample::GetSamplesPerFrame() const {
    const unsigned char* header = Header();
    return header != nullptr ? GetSamplesPerFrame(header) : 0;
}

int CMpeg2AudioSample::GetSamplesPerFrame(const unsigned char* header) {
    switch (GetLayer(header)) {
    case 1:
        return 384;
    case 2:
        return 1152;
    case 3:
        return (header[1] & 0x08) != 0 ? 1152 : 576;
    default:
        return 0;
    }
}

int CMpeg2AudioSample::GetBitRate() const {
    const unsigned char* header = Header();
    return header != nullptr && HasSyncWord(header) ? GetBitRate(header) : 0;
}

int CMpeg2AudioSample::SetSample(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    return SetSample(bytes, bytes->GetLength());
}

int CMpeg2AudioSample::SetSample(CByteArray* bytes, int length) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 4 || length > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int rate = 0, channels = 0, frameSamples = 0;
    const long expected =
        HasSyncWord(bytes->GetData()) ? GetFrameLength(bytes->GetData(), rate, channels, frameSamples) : 0;
    if (length != expected) {
        Console::SystemLog(1,
                           "CMpeg2AudioSample::SetBuffer: incorrect audio frame length %ld, should be %ld\n",
                           static_cast<long>(length), expected);
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    RObject<CByteArray> held(length == bytes->GetLength() ? AddReference(bytes)
                                                          : new CByteArray(length, bytes->GetData(), bytes));
    ReplaceFrame(held, rate, channels, frameSamples);
    return RESULT_OK;
}

int CMpeg2AudioSample::Read(CMemoryStream* stream, Alignment alignment, CMpeg2AudioSample*& frame) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char* data = stream->GetData();
    const long long length = stream->GetLength();
    for (long long i = stream->GetPosition(); i + 3 < length; ++i) {
        if (!HasSyncWord(data + i)) continue;
        int rate = 0, channels = 0, frameSamples = 0;
        const int frameLength = GetFrameLength(data + i, rate, channels, frameSamples);
        if (frameLength == 0) continue;
        const long long end = i + frameLength;
        // An incomplete frame waits for more data.
        if (end > length) return RESULT_OK;
        if (end + 3 < length) {
            if (!Confirms(data + i, data + end)) continue;
        } else if (alignment == AlignmentNext) {
            return RESULT_OK;
        } else if (alignment == AlignmentEnd && end != length) {
            continue;
        }
        int result = stream->Seek(i, CStream::Begin);
        if (result < 0) return result;
        RObject<CMpeg2AudioSample> found(new CMpeg2AudioSample());
        found->SetPosition(i);
        if ((result = found->CMpeg2AudioFrameSample::Read(stream, frameLength)) < 0) return result;
        found->ReplaceFrame(RObject<CByteArray>(found->GetSample()), rate, channels, frameSamples);
        ReleaseReference(frame);
        frame = AddReference(found.ObjectPointer());
        return frameLength;
    }
    return RESULT_OK;
}

bool CMpeg2AudioSample::Confirms(const unsigned char* frame, const unsigned char* next) {
    return next[0] == 0xFF && next[1] == frame[1] && (next[2] & 0xFC) == (frame[2] & 0xFC) &&
           (next[3] & 0xCF) == (frame[3] & 0xCF);
}

int CMpeg2AudioSample::GetBitRate(const unsigned char* header) {
    int sampleRate = 0, channels = 0, frameSamples = 0;
    if (GetFrameLength(header, sampleRate, channels, frameSamples) == 0) return 0;
    const int version = header[1] >> 3 & 3;
    const int layer = header[1] >> 1 & 3;
    const int table = version == 3 ? 3 - layer : (layer == 3 ? 3 : 4);
    return kBitRates[table][header[2] >> 4] * 1000;
}

CMpeg2Ac3Sample::CMpeg2Ac3Sample(const unsigned char* bytes, int length, int sampleRate, int channels)
    : CMpeg2AudioFrameSample(FourCharCode("ac-3"), bytes, length, sampleRate, channels, 1536) {}

int CMpeg2Ac3Sample::GetFrameLength(const unsigned char* header, int& sampleRate, int& channels) {
    if (header == nullptr || header[0] != 0x0B || header[1] != 0x77) return 0;
    const int rateCode = header[4] >> 6;
    const int sizeCode = header[4] & 0x3F;
    const int bsid = header[5] >> 3;
    if (rateCode == 3 || sizeCode >= 38 || bsid > 10) return 0;
    sampleRate = kAc3Rates[rateCode];
    const int acmod = header[6] >> 5;
    channels = kAc3Channels[acmod];
    return kAc3Words[rateCode][sizeCode] * 2;
}

int CMpeg2Ac3Sample::GetFrameLength(unsigned char fifth) {
    const int rateCode = fifth >> 6;
    const int sizeCode = fifth & 0x3F;
    if (rateCode == 3 || sizeCode >= 38) return 0;
    return kAc3Words[rateCode][sizeCode] * 2;
}

int CMpeg2Ac3Sample::SetSample(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (bytes->GetLength() < 5) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const unsigned char* data = bytes->GetData();
    const long expected = GetFrameLength(data[4]);
    if (bytes->GetLength() != expected) {
        Console::SystemLog(1, "CMpeg2Ac3Sample::SetBuffer: incorrect frame length %ld, should be %ld\n",
                           static_cast<long>(bytes->GetLength()), expected);
        return RESULT_ERROR;
    }
    const int rateCode = data[4] >> 6;
    const int channelCount = bytes->GetLength() > 6 ? kAc3Channels[data[6] >> 5] : GetChannels();
    ReplaceFrame(bytes, kAc3Rates[rateCode], channelCount, 1536);
    return RESULT_OK;
}

// ---- framed streams

CMpeg2FramedAudioStream::CMpeg2FramedAudioStream(uint32_t type, unsigned char streamId)
    : CMpeg2ElementaryStream(type), payload(new CMpeg2ElementaryPacketPayload()) {
    SetStreamIdentifier(streamId);
}

CMpeg2FramedAudioStream::~CMpeg2FramedAudioStream() {
    payload->Release();
}

bool CMpeg2FramedAudioStream::CanAssemble(CMpeg2ElementaryPacket*) {
    return true;
}

int CMpeg2FramedAudioStream::Fragment() {
    CList<CMpeg2MediaSample>* samples = GetSampleList();
    for (int i = 0; i < samples->GetCount(); ++i) {
        RObject<CMpeg2MediaSample> sample(samples->Get(i));
        if (sample == nullptr) continue;
        RObject<CByteArray> frame(static_cast<CMpeg2AudioFrameSample*>(sample.ObjectPointer())->GetSample());
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(GetStreamIdentifier()));
        packet->SetDataAlignmentIndicator(true);
        int result = RESULT_OK;
        if (sample->GetPresentationTimestamp() >= 0 &&
            (result = packet->SetPresentationTimestamp(sample->GetPresentationTimestamp())) < 0)
            return result;
        if ((result = packet->SetPayload(frame)) < 0) return result;
        if ((result = GetPacketList()->Add(packet)) < 0) return result;
    }
    GetSampleList()->Clear();
    return RESULT_OK;
}

int CMpeg2FramedAudioStream::Assemble(bool final) {
    CList<CMpeg2ElementaryPacket>* queued = GetPacketList();
    for (int i = 0; i < queued->GetCount(); ++i) {
        RObject<CMpeg2ElementaryPacket> packet(queued->Get(i));
        if (packet != nullptr) payload->AddPacket(packet);
    }
    ClearPackets();

    RObject<CMemoryStream> window;
    int result = payload->Begin(window);
    if (result < 0) return result;
    const unsigned char* data = window->GetData();
    const long long length = window->GetLength();
    const long long begin = window->GetPosition();
    long long position = begin;
    const int headerLength = GetHeaderLength();
    while (length - position >= headerLength) {
        atStart = passed == 0 && position == begin;
        const int frameLength = ProbeFrame(data + position);
        if (frameLength < headerLength) {
            locked = false;
            ++position;
            continue;
        }
        // A frame that the bytes so far do not complete waits for more; at
        // the end of the stream it is dropped.
        if (position + frameLength > length) break;
        // Until the input ends a frame waits for the next one's header. Out
        // of step (at the start, or after bytes that were no frame) a sync
        // pattern counts only when that header follows it.
        const bool strict = ConfirmsEveryFrame();
        if (position + frameLength + (strict ? GetConfirmLength() : headerLength) > length) {
            if (!final) break;
            // The stream's last frame must end the data.
            if (strict && position + frameLength != length) {
                ++position;
                continue;
            }
        } else if (strict || !locked) {
            if (!Confirms(data + position, data + position + frameLength)) {
                locked = false;
                ++position;
                continue;
            }
        }
        if ((result = CheckFrame(data + position, static_cast<int>(frameLength))) < 0) return result;
        locked = true;
        RObject<CMpeg2AudioFrameSample> sample(MakeFrame(data + position, frameLength));

        RObject<CMpeg2ElementaryPacket> packet;
        int offset = 0;
        payload->GetPacket(position, packet, offset);
        if (packet != nullptr) {
            if (packet->GetPosition() >= 0) sample->SetPosition(packet->GetPosition());
            sample->SetOffset(offset);
            // Frames after a packet with the same time as the base continue its run.
            const long long packetPts = packet->GetPresentationTimestamp();
            if (packetPts >= 0 && packetPts != basePts) {
                basePts = packetPts;
                samplesSinceBase = 0;
            }
        }
        if (basePts >= 0 && sample->GetSampleRate() > 0) {
            const long long pts =
                (basePts + samplesSinceBase * 90000 / sample->GetSampleRate()) & kTimestampMask;
            sample->SetPresentationTimestamp(pts);
            sample->SetDecodingTimestamp(pts);
        }
        samplesSinceBase += sample->GetFrameSamples();
        GetSampleList()->Add(sample);
        position += frameLength;
    }
    passed += position - begin;
    if ((result = window->Seek(position, CStream::Begin)) < 0) return result;
    return payload->End(window);
}

CMpeg2AudioStream::CMpeg2AudioStream() : CMpeg2FramedAudioStream(FourCharCode("mpga"), 0xC0) {}

int CMpeg2AudioStream::ProbeFrame(const unsigned char* bytes) {
    int rate = 0, channels = 0, frameSamples = 0;
    if (kind != Kind::Adts) {
        // MPEG-2.5's 11-bit syncword is no frame here.
        const int length = CMpeg2AudioSample::HasSyncWord(bytes)
                               ? CMpeg2AudioSample::GetFrameLength(bytes, rate, channels, frameSamples)
                               : 0;
        if (length > 0 || kind == Kind::Mpeg) return length;
    }
    // Layer 0 is no MPEG audio layer: with the syncword it is an ADTS header.
    if (kind == Kind::Unknown && !AtStreamStart()) return 0;
    return CMpeg2AacSample::ProbeFrame(bytes, 0, 0);
}

bool CMpeg2AudioStream::Follows(const unsigned char* frame, const unsigned char* next) {
    // Layer bits 00 mark ADTS.
    return ((frame[1] & 0x06) == 0) == ((next[1] & 0x06) == 0);
}

bool CMpeg2AudioStream::Confirms(const unsigned char* frame, const unsigned char* next) {
    if ((frame[1] & 0x06) == 0) return CMpeg2AacSample::Confirms(frame, next);
    return CMpeg2AudioSample::Confirms(frame, next);
}

CMpeg2AudioFrameSample* CMpeg2AudioStream::MakeFrame(const unsigned char* bytes, int length) {
    int rate = 0, channels = 0, frameSamples = 0;
    if (kind != Kind::Adts && CMpeg2AudioSample::GetFrameLength(bytes, rate, channels, frameSamples) > 0) {
        kind = Kind::Mpeg;
        return new CMpeg2AudioSample(bytes, length, rate, channels, frameSamples);
    }
    kind = Kind::Adts;
    return new CMpeg2AacSample(bytes, length);
}

CMpeg2Ac3Stream::CMpeg2Ac3Stream() : CMpeg2FramedAudioStream(FourCharCode("ac-3"), 0xBD) {}

int CMpeg2Ac3Stream::ProbeFrame(const unsigned char* bytes) {
    int rate = 0, channels = 0;
    return CMpeg2Ac3Sample::GetFrameLength(bytes, rate, channels);
}

CMpeg2AudioFrameSample* CMpeg2Ac3Stream::MakeFrame(const unsigned char* bytes, int length) {
    int rate = 0, channels = 0;
    CMpeg2Ac3Sample::GetFrameLength(bytes, rate, channels);
    return new CMpeg2Ac3Sample(bytes, length, rate, channels);
}

// ---- DVD LPCM

namespace {

int GroupSamples(int channels) {
    // Mono pairs its samples, as the encoders that exist write them.
    return channels == 1 ? 2 : 4;
}

int CommonDivisor(int a, int b) {
    while (b != 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

} // namespace

CMpeg2DvdPcmSample::CMpeg2DvdPcmSample(const unsigned char* bytes, int length, int sampleRate, int channels,
                                       int bitsPerSample)
    : CMpeg2AudioFrameSample(FourCharCode("dpcm"), bytes, length, sampleRate, channels,
                             channels > 0 ? length / (channels * (bitsPerSample == 16 ? 2 : 3)) : 0),
      bitsPerSample(bitsPerSample) {}

CMpeg2DvdPcmSample::CMpeg2DvdPcmSample(CMpeg2DvdPcmSubstream* substream)
    : CMpeg2AudioFrameSample(FourCharCode("dpcm"), nullptr, 0,
                             substream != nullptr ? substream->GetSampleRate() : 0,
                             substream != nullptr ? substream->GetChannels() : 0, 0),
      bitsPerSample(substream != nullptr ? substream->GetBitsPerSample() : 0),
      substream(AddReference(substream)) {}

CMpeg2DvdPcmSample::~CMpeg2DvdPcmSample() {
    ReleaseReference(substream);
}

CMpeg2DvdPcmSubstream* CMpeg2DvdPcmSample::GetSubstream() const {
    return AddReference(substream);
}

int CMpeg2DvdPcmSample::Read(CStream* stream, CMpeg2DvdPcmSubstream* header, CMpeg2DvdPcmSample*& sample) {
    if (stream == nullptr || header == nullptr) return RESULT_ARGUMENT_NULL;
    const long long length = static_cast<long long>(header->GetFrameCount()) * header->GetSamplesPerFrame() *
                             header->GetBytesPerSample();
    if (length <= 0 || stream->GetLength() - stream->GetPosition() < length) return RESULT_OK;
    RObject<CMpeg2DvdPcmSample> read(new CMpeg2DvdPcmSample(header));
    const int result = read->Read(stream, static_cast<int>(length));
    if (result < 0) return result;
    ReleaseReference(sample);
    sample = read.SafeAcquire();
    return result;
}

int CMpeg2DvdPcmSample::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int channels = GetChannels();
    if (bitsPerSample != 16 && bitsPerSample != 20 && bitsPerSample != 24) return RESULT_NOT_SUPPORTED;
    const int unit = GetUnitLength(channels, bitsPerSample);
    if (unit <= 0) return RESULT_NOT_SUPPORTED;
    const int whole = length / unit * unit;
    RObject<CByteArray> source(new CByteArray(length > 0 ? length : 0));
    if (length > 0) {
        const int got = stream->Read(source->GetData(), length);
        if (got != length) return got < 0 ? got : RESULT_END_OF_STREAM;
    }
    RObject<CByteArray> converted(new CByteArray(GetConvertedLength(whole, bitsPerSample)));
    Convert(source->GetData(), whole, channels, bitsPerSample, converted->GetData());
    ReplaceFrame(converted, GetSampleRate(), channels,
                 channels > 0 ? converted->GetLength() / (channels * (bitsPerSample == 16 ? 2 : 3)) : 0);
    return length;
}

int CMpeg2DvdPcmSample::Write(CStream*) {
    return RESULT_NOT_IMPLEMENTED;
}

bool CMpeg2DvdPcmSample::GetFormat(const unsigned char* header, int& sampleRate, int& channels,
                                   int& bitsPerSample) {
    if (header == nullptr) return false;
    const int quantization = header[1] >> 6;
    const int rateCode = header[1] >> 4 & 3;
    if (quantization == 3 || rateCode > 1) return false;
    bitsPerSample = 16 + 4 * quantization;
    sampleRate = rateCode == 0 ? 48000 : 96000;
    channels = (header[1] & 7) + 1;
    return true;
}

int CMpeg2DvdPcmSample::GetUnitLength(int channels, int bitsPerSample) {
    if (channels <= 0) return 0;
    if (bitsPerSample == 16) return channels * 2;
    const int group = GroupSamples(channels);
    const int frames = group / CommonDivisor(channels, group);
    return frames * channels * bitsPerSample / 8;
}

int CMpeg2DvdPcmSample::GetConvertedLength(int length, int bitsPerSample) {
    return bitsPerSample == 16 ? length : static_cast<int>(8LL * length / bitsPerSample * 3);
}

void CMpeg2DvdPcmSample::Convert(const unsigned char* source, int length, int channels, int bitsPerSample,
                                 unsigned char* out) {
    if (bitsPerSample == 16) {
        memcpy(out, source, static_cast<size_t>(length));
        return;
    }
    const int group = GroupSamples(channels);
    const int groupBytes = group * bitsPerSample / 8;
    for (int at = 0; at + groupBytes <= length; at += groupBytes) {
        const unsigned char* low = source + at + 2 * group;
        for (int k = 0; k < group; ++k) {
            *out++ = source[at + 2 * k];
            *out++ = source[at + 2 * k + 1];
            if (bitsPerSample == 24)
                *out++ = low[k];
            else // two 4-bit remainders a byte, the first in the high half
                *out++ = static_cast<unsigned char>(k % 2 == 0 ? low[k / 2] & 0xF0 : low[k / 2] << 4);
        }
    }
}

CMpeg2DvdPcmStream::CMpeg2DvdPcmStream() : CMpeg2ElementaryStream(FourCharCode("dpcm")) {
    SetStreamIdentifier(0xBD);
    SetSubstreamIdentifier(0xA0);
}

CMpeg2DvdPcmStream::~CMpeg2DvdPcmStream() {
    ReleaseReference(pending);
}

bool CMpeg2DvdPcmStream::CanAssemble(CMpeg2ElementaryPacket*) {
    return true;
}

// DVD LPCM is only read.
int CMpeg2DvdPcmStream::Fragment() {
    return RESULT_NOT_IMPLEMENTED;
}

int CMpeg2DvdPcmStream::Assemble(bool) {
    CList<CMpeg2ElementaryPacket>* queued = GetPacketList();
    for (int i = 0; i < queued->GetCount(); ++i) {
        RObject<CMpeg2ElementaryPacket> packet(queued->Get(i));
        if (packet == nullptr) continue;
        int skip = startOffset;
        startOffset = 0;
        RObject<CMpeg2DvdSubstream> substream(packet->GetSubstream());
        if (substream == nullptr || substream->GetType() != FourCharCode("pcm ")) continue;
        auto* pcm = static_cast<CMpeg2DvdPcmSubstream*>(substream.ObjectPointer());
        // A packet in which no frame begins (a frame longer than a packet)
        // has no pointer to check; it goes on with the frame before.
        const int frameOffset = pcm->GetFrameCount() > 0 ? pcm->GetFrameOffset() : 0;
        if (frameOffset < 0) {
            Console::SystemLog(2, "CMpeg2DvdPcmStream::Assemble: first frame offset < 0\n");
            return RESULT_ERROR;
        }
        // The packet's PTS is that of the frame the pointer names.
        const bool fromFrame = !started && !resumed;
        if (fromFrame) skip = frameOffset;
        started = true;
        const unsigned char* header = pcm->GetHeader();
        int rate = 0, channels = 0, bits = 0;
        if (!CMpeg2DvdPcmSample::GetFormat(header, rate, channels, bits)) continue;
        // A group never spans a change of format.
        if (header[1] != format[1]) {
            ReleaseReference(pending);
            pending = nullptr;
            format[1] = header[1];
        }
        RObject<CByteArray> bytes(packet->GetPayload());
        if (bytes == nullptr || bytes->GetLength() <= skip) continue;
        const int unit = CMpeg2DvdPcmSample::GetUnitLength(channels, bits);
        const int carried = pending != nullptr ? pending->GetLength() : 0;
        const int fresh = bytes->GetLength() - skip;
        const int whole = (carried + fresh) / unit * unit;
        if (carried == 0) {
            pendingPosition = packet->GetPosition();
            pendingOffset = skip;
            pendingPts = skip == 0 || fromFrame ? packet->GetPresentationTimestamp() : -1;
        }
        const unsigned char* from = bytes->GetData() + skip;
        if (whole > 0) {
            RObject<CByteArray> source(new CByteArray(whole));
            if (carried > 0) memcpy(source->GetData(), pending->GetData(), static_cast<size_t>(carried));
            memcpy(source->GetData() + carried, from, static_cast<size_t>(whole - carried));
            RObject<CByteArray> converted(
                new CByteArray(CMpeg2DvdPcmSample::GetConvertedLength(whole, bits)));
            CMpeg2DvdPcmSample::Convert(source->GetData(), whole, channels, bits, converted->GetData());
            RObject<CMpeg2DvdPcmSample> sample(
                new CMpeg2DvdPcmSample(converted->GetData(), converted->GetLength(), rate, channels, bits));
            if (pendingPosition >= 0) sample->SetPosition(pendingPosition);
            sample->SetOffset(pendingOffset);
            const long long pts = pendingPts >= 0 ? pendingPts : nextPts;
            if (pts >= 0) {
                sample->SetPresentationTimestamp(pts);
                sample->SetDecodingTimestamp(pts);
                nextPts =
                    (pts + static_cast<long long>(sample->GetSamples()) * 90000 / rate) & kTimestampMask;
            }
            const int result = GetSampleList()->Add(sample);
            if (result < 0) return result;
        }
        // What is left of a group waits for the next packet.
        const int left = carried + fresh - whole;
        RObject<CByteArray> rest(left > 0 ? new CByteArray(left) : nullptr);
        if (left > 0) {
            if (whole == 0) {
                if (carried > 0) memcpy(rest->GetData(), pending->GetData(), static_cast<size_t>(carried));
                memcpy(rest->GetData() + carried, from, static_cast<size_t>(fresh));
            } else {
                memcpy(rest->GetData(), from + fresh - left, static_cast<size_t>(left));
                pendingPosition = packet->GetPosition();
                pendingOffset = skip + fresh - left;
                pendingPts = -1;
            }
        }
        ReleaseReference(pending);
        pending = AddReference(rest.ObjectPointer());
    }
    ClearPackets();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
