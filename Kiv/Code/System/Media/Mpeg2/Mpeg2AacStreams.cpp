#include "Media/Mpeg2/Mpeg2AacStreams.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/Mpeg4/CMpeg4AudioMuxElement.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>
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

namespace {

constexpr unsigned char kNewAdtsHeader[7] = {0xFF, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00};

int AdtsRate(const unsigned char* h) {
    const int index = CMpeg2AacSample::GetSamplingFrequencyIndex(h);
    return index < 13 ? kAacRates[index] : 0;
}

int AdtsChannels(const unsigned char* h) {
    return kAacChannels[CMpeg2AacSample::GetChannelConfiguration(h)];
}

int AdtsLengthField(const unsigned char* h) {
    return (h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5;
}

} // namespace

CMpeg2AacSample::CMpeg2AacSample(const unsigned char* bytes, int length)
    : CMpeg2AudioFrameSample(FourCharCode("ADTS"), bytes, length, kAacRates[(bytes[2] >> 2 & 0x0F) % 13],
                             kAacChannels[(bytes[2] & 1) << 2 | bytes[3] >> 6], 1024 * ((bytes[6] & 3) + 1)) {
}

CMpeg2AacSample::CMpeg2AacSample()
    : CMpeg2AudioFrameSample(FourCharCode("ADTS"), kNewAdtsHeader, 7, 96000, 0, 1024) {}

int CMpeg2AacSample::GetFrameLength(const unsigned char* h) {
    if (h == nullptr || h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return 0;
    if ((h[2] >> 2 & 0x0F) >= 13) return 0;
    const int length = AdtsLengthField(h);
    const int header = (h[1] & 1) != 0 ? 7 : 9;
    return length > header ? length : 0;
}

int CMpeg2AacSample::GetMaximumFrameLength(const unsigned char* header) {
    const int configuration = GetChannelConfiguration(header);
    const int channels = configuration >= 1 && configuration <= 7 ? kAacChannels[configuration] : 0;
    return 768 * channels + GetHeaderLength(header);
}

int CMpeg2AacSample::ProbeFrame(const unsigned char* header, int frequency, int channels) {
    const int length = GetFrameLength(header);
    if (length == 0) return 0;
    if (frequency != 0 && AdtsRate(header) != frequency) return 0;
    if (channels != 0 && AdtsChannels(header) != channels) return 0;
    return length <= GetMaximumFrameLength(header) ? length : 0;
}

bool CMpeg2AacSample::Confirms(const unsigned char* frame, const unsigned char* next) {
    return next[0] == 0xFF && next[1] == frame[1] && next[2] == frame[2] &&
           (next[3] & 0xFC) == (frame[3] & 0xFC);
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

int CMpeg2AacSample::GetFrameLength() const {
    RObject<CByteArray> frame(GetSample());
    return AdtsLengthField(frame->GetData());
}

int CMpeg2AacSample::GetHeaderLength() const {
    RObject<CByteArray> frame(GetSample());
    return GetHeaderLength(frame->GetData());
}

int CMpeg2AacSample::GetPayloadLength() const {
    RObject<CByteArray> frame(GetSample());
    const int header = GetHeaderLength(frame->GetData());
    return frame->GetLength() > header ? frame->GetLength() - header : 0;
}

CByteArray* CMpeg2AacSample::GetPayload() const {
    RObject<CByteArray> frame(GetSample());
    const int header = GetHeaderLength(frame->GetData());
    if (frame->GetLength() <= header) return nullptr;
    return new CByteArray(frame->GetLength() - header, frame->GetData() + header, frame);
}

CByteArray* CMpeg2AacSample::GetRawData() const {
    RObject<CByteArray> frame(GetSample());
    const int header = (frame->GetData(1) & 1) != 0 ? 7 : 9;
    const int length = frame->GetLength() > header ? frame->GetLength() - header : 0;
    return new CByteArray(frame->GetData() + header, length);
}

void CMpeg2AacSample::Assign(const unsigned char* header, const unsigned char* crc,
                             const unsigned char* payload, int payloadLength) {
    const int headerLength = GetHeaderLength(header);
    RObject<CByteArray> bytes(new CByteArray(headerLength + payloadLength));
    unsigned char* out = bytes->GetData();
    memcpy(out, header, 7);
    if (headerLength == 9) {
        out[7] = crc != nullptr ? crc[0] : 0;
        out[8] = crc != nullptr ? crc[1] : 0;
    }
    if (payloadLength > 0) memcpy(out + headerLength, payload, static_cast<size_t>(payloadLength));
    ReplaceFrame(bytes, AdtsRate(out), AdtsChannels(out), 1024 * GetDataBlockCount(out));
}

int CMpeg2AacSample::ChangeHeader(int byte, unsigned char mask, unsigned char bits) {
    RObject<CByteArray> frame(GetSample());
    const unsigned char* data = frame->GetData();
    const int headerLength = GetHeaderLength(data);
    unsigned char header[7];
    memcpy(header, data, 7);
    header[byte] = static_cast<unsigned char>((header[byte] & ~mask) | (bits & mask));
    const int payload = frame->GetLength() > headerLength ? frame->GetLength() - headerLength : 0;
    Assign(header, headerLength == 9 && frame->GetLength() >= 9 ? data + 7 : nullptr, data + headerLength,
           payload);
    return RESULT_OK;
}

int CMpeg2AacSample::SetProfile(unsigned char value) {
    if (value > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return ChangeHeader(2, 0xC0, static_cast<unsigned char>(value << 6));
}

int CMpeg2AacSample::SetSamplingFrequency(int hertz) {
    for (int index = 0; index < 13; ++index)
        if (kAacRates[index] == hertz) return ChangeHeader(2, 0x3C, static_cast<unsigned char>(index << 2));
    return RESULT_ARGUMENT_OUT_OF_RANGE;
}

int CMpeg2AacSample::SetChannelConfiguration(unsigned char value) {
    if (value > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    ChangeHeader(2, 0x01, static_cast<unsigned char>(value >> 2));
    return ChangeHeader(3, 0xC0, static_cast<unsigned char>(value << 6));
}

int CMpeg2AacSample::SetFrameLength(int value) {
    if (value < 0 || value > 8191) return RESULT_ARGUMENT_OUT_OF_RANGE;
    ChangeHeader(3, 0x03, static_cast<unsigned char>(value >> 11));
    ChangeHeader(4, 0xFF, static_cast<unsigned char>(value >> 3));
    return ChangeHeader(5, 0xE0, static_cast<unsigned char>(value << 5));
}

int CMpeg2AacSample::SetPayload(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    return SetPayload(bytes, bytes->GetLength());
}

int CMpeg2AacSample::SetPayload(CByteArray* bytes, int length) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> frame(GetSample());
    const unsigned char* data = frame->GetData();
    const int headerLength = GetHeaderLength(data);
    const int total = headerLength + length;
    if (total > 8191) return RESULT_ARGUMENT_OUT_OF_RANGE;
    unsigned char header[7];
    memcpy(header, data, 7);
    header[3] = static_cast<unsigned char>((header[3] & 0xFC) | (total >> 11 & 3));
    header[4] = static_cast<unsigned char>(total >> 3);
    header[5] = static_cast<unsigned char>((header[5] & 0x1F) | (total & 7) << 5);
    Assign(header, headerLength == 9 && frame->GetLength() >= 9 ? data + 7 : nullptr, bytes->GetData(),
           length);
    return RESULT_OK;
}

bool CMpeg2AacSample::IsReference() {
    // Only a timed frame starts a track.
    return CMpeg2MediaSample::IsReference() && GetPayloadLength() > 0;
}

int CMpeg2AacSample::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t start = stream->GetPosition();
    unsigned char header[7];
    const int got = stream->Read(header, 7);
    if (got != 7) return got < 0 ? got : RESULT_END_OF_STREAM;
    int result = stream->Seek(start, CStream::Begin);
    if (result < 0) return result;
    const int length = AdtsLengthField(header);
    return Read(stream, length > GetHeaderLength(header) ? length : GetHeaderLength(header));
}

int CMpeg2AacSample::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    SetPosition(stream->GetPosition());
    // Fewer than 7 bytes leave the header as it was.
    unsigned char header[7];
    {
        RObject<CByteArray> frame(GetSample());
        memcpy(header, frame->GetData(), 7);
    }
    unsigned char crc[2] = {0, 0};
    int left = length;
    if (left > 6) {
        const int got = stream->Read(header, 7);
        if (got != 7) return got < 0 ? got : RESULT_END_OF_STREAM;
        left -= 7;
        if (left > 1 && (header[1] & 1) == 0) {
            const int crcGot = stream->Read(crc, 2);
            if (crcGot != 2) return crcGot < 0 ? crcGot : RESULT_END_OF_STREAM;
            left -= 2;
        }
    }
    if ((header[6] & 3) != 0) {
        Console::SystemLog(1, "CMpeg2AacSample::Read: data block count > 1 not supported\n");
        return RESULT_ERROR;
    }
    RObject<CByteArray> payload(new CByteArray(left > 0 ? left : 0));
    if (left > 0) {
        const int got = stream->Read(payload->GetData(), left);
        if (got != left) return got < 0 ? got : RESULT_END_OF_STREAM;
    }
    // A header that says a CRC follows but came without one keeps it 0.
    Assign(header, crc, payload->GetData(), left > 0 ? left : 0);
    return length;
}

int CMpeg2AacSample::GetSample(CByteArray*& out) {
    out = nullptr;
    RObject<CByteArray> frame(GetSample());
    out = new CByteArray(frame->GetData(), frame->GetLength());
    return RESULT_OK;
}

int CMpeg2AacSample::SetSample(CByteArray* bytes, int length) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> view(new CByteArray(length, bytes->GetData(), bytes));
    RObject<CMemoryStream> stream(new CMemoryStream(view));
    const int result = Read(stream, length);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2AacSample::Read(CMemoryStream* stream, Alignment alignment, int frequency, int channels,
                          CMpeg2AacSample*& frame) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char* data = stream->GetData();
    const long long length = stream->GetLength();
    for (long long i = stream->GetPosition(); i + 6 < length; ++i) {
        const int frameLength = ProbeFrame(data + i, frequency, channels);
        if (frameLength == 0) continue;
        const long long end = i + frameLength;
        // An incomplete frame waits for more data.
        if (end > length) return RESULT_OK;
        if (end + 3 < length) {
            if (!Confirms(data + i, data + end)) continue;
        } else if (alignment == CMpeg2AudioSample::AlignmentNext) {
            return RESULT_OK;
        } else if (alignment == CMpeg2AudioSample::AlignmentEnd && end != length) {
            continue;
        }
        int result = stream->Seek(i, CStream::Begin);
        if (result < 0) return result;
        RObject<CMpeg2AacSample> found(new CMpeg2AacSample());
        if ((result = found->Read(stream, frameLength)) < 0) return result;
        ReleaseReference(frame);
        frame = AddReference(found.ObjectPointer());
        return result;
    }
    return RESULT_OK;
}

CMpeg2AacStream::CMpeg2AacStream(int frequency, int channels)
    : CMpeg2FramedAudioStream(FourCharCode("ADTS"), 0xC0), frequency(frequency), channels(channels) {}

int CMpeg2AacStream::ProbeFrame(const unsigned char* bytes) {
    return CMpeg2AacSample::ProbeFrame(bytes, frequency, channels);
}

int CMpeg2AacStream::CheckFrame(const unsigned char* bytes, int) {
    if ((bytes[6] & 3) == 0) return RESULT_OK;
    Console::SystemLog(1, "CMpeg2AacSample::Read: data block count > 1 not supported\n");
    return RESULT_ERROR;
}

CMpeg2AudioFrameSample* CMpeg2AacStream::MakeFrame(const unsigned char* bytes, int length) {
    return new CMpeg2AacSample(bytes, length);
}

int CMpeg2AacStream::Fragment() {
    CList<CMpeg2MediaSample>* samples = GetSampleList();
    int total = 0;
    long long pts = -1;
    bool first = true;
    for (int i = 0; i < samples->GetCount(); ++i) {
        RObject<CMpeg2MediaSample> sample(samples->Get(i));
        if (sample == nullptr) continue;
        if (first) pts = sample->GetPresentationTimestamp();
        first = false;
        total += sample->GetLength();
    }
    if (first) return RESULT_OK;
    RObject<CByteArray> buffer(new CByteArray(total));
    RObject<CMemoryStream> stream(new CMemoryStream(buffer));
    for (int i = 0; i < samples->GetCount(); ++i) {
        RObject<CMpeg2MediaSample> sample(samples->Get(i));
        if (sample == nullptr) continue;
        const int result = sample->Write(static_cast<CStream*>(stream.ObjectPointer()));
        if (result < 0) return result;
    }
    RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(GetStreamIdentifier()));
    packet->SetDataAlignmentIndicator(true);
    int result = RESULT_OK;
    if (pts >= 0 && (result = packet->SetPresentationTimestamp(pts)) < 0) return result;
    if ((result = packet->SetPayload(buffer)) < 0) return result;
    if ((result = GetPacketList()->Add(packet)) < 0) return result;
    GetSampleList()->Clear();
    return RESULT_OK;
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

int CMpeg2AacLoasSample::Write(CStream*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMpeg2AacLoasStream::Fragment() {
    return RESULT_NOT_IMPLEMENTED;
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
