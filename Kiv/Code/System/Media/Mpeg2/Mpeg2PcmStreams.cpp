#include "Media/Mpeg2/Mpeg2PcmStreams.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cstring>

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
                                             int channels, int bitsPerSample, const unsigned char* given)
    : CMpeg2AudioFrameSample(FourCharCode("bpcm"), bytes, length, sampleRate, channels,
                             StoredFrames(length, channels, bitsPerSample)),
      bitsPerSample(bitsPerSample) {
    if (given != nullptr) {
        memcpy(header, given, sizeof header);
        return;
    }
    int assignment = 0;
    for (int i = 15; i > 0; --i)
        if (kBluRayChannels[i] == channels) assignment = i;
    const int frequency = sampleRate == 48000 ? 1 : sampleRate == 96000 ? 4 : sampleRate == 192000 ? 5 : 0;
    const int bits = bitsPerSample == 16 ? 1 : bitsPerSample == 20 ? 2 : bitsPerSample == 24 ? 3 : 0;
    const int size = std::min(length, 0xFFFF);
    header[0] = static_cast<unsigned char>(size >> 8);
    header[1] = static_cast<unsigned char>(size);
    header[2] = static_cast<unsigned char>(assignment << 4 | frequency);
    header[3] = static_cast<unsigned char>(bits << 6);
}

int CMpeg2BluRayPcmSample::GetLength() {
    return 4 + CMpeg2AudioFrameSample::GetLength();
}

int CMpeg2BluRayPcmSample::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 4) return RESULT_ARGUMENT_OUT_OF_RANGE;
    unsigned char read[4];
    const int got = stream->Read(read, 4);
    if (got != 4) return got < 0 ? got : RESULT_END_OF_STREAM;
    int rate = 0, channels = 0, bits = 0;
    if (!GetFormat(read, rate, channels, bits)) return RESULT_FORMAT_ERROR;
    RObject<CByteArray> pcm(new CByteArray(length - 4));
    const int pcmGot = length > 4 ? stream->Read(pcm->GetData(), length - 4) : 0;
    if (pcmGot != length - 4) return pcmGot < 0 ? pcmGot : RESULT_END_OF_STREAM;
    memcpy(header, read, sizeof header);
    bitsPerSample = bits;
    ReplaceFrame(pcm, rate, channels, StoredFrames(length - 4, channels, bits));
    return RESULT_OK;
}

int CMpeg2BluRayPcmSample::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int written = stream->Write(header, 4);
    if (written < 0) return written;
    return CMpeg2AudioFrameSample::Write(stream);
}

CByteArray* CMpeg2BluRayPcmSample::GetPcm() const {
    RObject<CByteArray> stored(GetPayload());
    const int channels = GetChannels();
    if (stored == nullptr || channels % 2 == 0) return AddReference(stored.ObjectPointer());
    const int sampleBytes = bitsPerSample == 16 ? 2 : 3;
    const int frames = GetFrameSamples();
    const int kept = channels * sampleBytes, skipped = (channels + 1) * sampleBytes;
    CByteArray* pcm = new CByteArray(frames * kept);
    const unsigned char* from = stored->GetData();
    unsigned char* to = pcm->GetData();
    for (int f = 0; f < frames; ++f, from += skipped, to += kept)
        memcpy(to, from, static_cast<size_t>(kept));
    return pcm;
}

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
    return PackSamples(this, GetSampleList(), GetPacketList());
}

int CMpeg2BluRayPcmStream::Assemble(bool) {
    return AssemblePerPacket(GetPacketList(), GetSampleList(), nextPts,
                             [](const unsigned char* data, int length) -> CMpeg2AudioFrameSample* {
                                 int rate = 0, channels = 0, bits = 0;
                                 if (!CMpeg2BluRayPcmSample::GetFormat(data, rate, channels, bits))
                                     return nullptr;
                                 return new CMpeg2BluRayPcmSample(data + 4, length - 4, rate, channels, bits,
                                                                  data);
                             });
}

// ---- Vela LPCM

CMpeg2VelaPcmSample::CMpeg2VelaPcmSample(const unsigned char* bytes, int length)
    : CMpeg2AudioFrameSample(FourCharCode("vpcm"), bytes, length, 48000, 8, length / kFrameBytes) {}

CMpeg2VelaPcmStream::CMpeg2VelaPcmStream() : CMpeg2ElementaryStream(FourCharCode("vpcm")) {
    SetStreamIdentifier(0xC0);
}

int CMpeg2VelaPcmStream::Fragment() {
    return PackSamples(this, GetSampleList(), GetPacketList());
}

int CMpeg2VelaPcmStream::Assemble(bool) {
    return AssemblePerPacket(GetPacketList(), GetSampleList(), nextPts,
                             [](const unsigned char* data, int length) -> CMpeg2AudioFrameSample* {
                                 return new CMpeg2VelaPcmSample(data, length);
                             });
}

// ---- SMPTE 302M

namespace {

bool Is24BitFormat(uint32_t format) {
    return format == FourCharCode("in24") || format == FourCharCode("in20") ||
           format == FourCharCode("42ni") || format == FourCharCode("02ni");
}

bool Is16BitFormat(uint32_t format) {
    return format == FourCharCode("twos") || format == FourCharCode("sowt");
}

bool IsBigEndianFormat(uint32_t format) {
    return format == FourCharCode("twos") || format == FourCharCode("in24") || format == FourCharCode("in20");
}

} // namespace

CMpeg2Aes3ChannelStatus::CMpeg2Aes3ChannelStatus() {
    for (int channel = 0; channel < kChannels; ++channel) {
        status[channel][0] = 0x80;
        Insert(channel);
    }
}

int CMpeg2Aes3ChannelStatus::SetSampleFrequency(int channel, int code) {
    if (channel < 0 || channel >= kChannels || code < 0 || code > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
    status[channel][0] = static_cast<unsigned char>((status[channel][0] & ~3) | code);
    return RESULT_OK;
}

int CMpeg2Aes3ChannelStatus::Insert(int channel) {
    if (channel < 0 || channel >= kChannels) return RESULT_ARGUMENT_OUT_OF_RANGE;
    unsigned char* block = status[channel];
    // The AES3 CRCC: x^8 + x^4 + x^3 + x^2 + 1 over the bits as sent, from all ones.
    unsigned crc = 0xFF;
    for (int i = 0; i < 23; ++i) {
        crc ^= block[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = ((crc << 1) ^ ((crc & 0x80) != 0 ? 0x1D : 0)) & 0xFF;
    }
    block[23] = static_cast<unsigned char>(crc);
    for (int frame = 0; frame < kFrames; ++frame)
        flags[channel][frame] = (block[frame / 8] >> (7 - frame % 8) & 1) != 0 ? 0x40 : 0;
    // The first channel of an AES3 pair marks the block start.
    if (channel % 2 == 0) flags[channel][0] |= 0x80;
    return RESULT_OK;
}

int CMpeg2Aes3ChannelStatus::Extract(int channel) {
    if (channel < 0 || channel >= kChannels) return RESULT_ARGUMENT_OUT_OF_RANGE;
    unsigned char* block = status[channel];
    std::fill(block, block + 24, 0);
    for (int frame = 0; frame < kFrames; ++frame)
        if ((flags[channel][frame] & 0x40) != 0)
            block[frame / 8] |= static_cast<unsigned char>(0x80 >> frame % 8);
    return RESULT_OK;
}

CMpeg2Aes3Sample::CMpeg2Aes3Sample()
    : CMpeg2AudioFrameSample(FourCharCode("302m"), nullptr, 0, 48000, 2, 0) {}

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

int CMpeg2Aes3Sample::SetChannels(int channels) {
    if (channels != 2 && channels != 4 && channels != 6 && channels != 8) return RESULT_ARGUMENT_OUT_OF_RANGE;
    header[2] = static_cast<unsigned char>((header[2] & 0x3F) | (channels / 2 - 1) << 6);
    RObject<CByteArray> payload(GetSample());
    Refresh(payload);
    return RESULT_OK;
}

int CMpeg2Aes3Sample::SetBitsPerSample(int bits) {
    if (bits != 16 && bits != 20 && bits != 24) return RESULT_ARGUMENT_OUT_OF_RANGE;
    header[3] = static_cast<unsigned char>((header[3] & 0xCF) | (bits - 16) / 4 << 4);
    RObject<CByteArray> payload(GetSample());
    Refresh(payload);
    return RESULT_OK;
}

int CMpeg2Aes3Sample::PairBytes() const {
    const int code = header[3] >> 4 & 3;
    return code == 3 ? 0 : 5 + code;
}

int CMpeg2Aes3Sample::GetSubframes() const {
    const int pairBytes = PairBytes();
    return pairBytes == 0 ? 0 : (header[0] << 8 | header[1]) / pairBytes * 2;
}

// Keeps what the frame sample base reports in step with the header.
void CMpeg2Aes3Sample::Refresh(CByteArray* payload) {
    ReplaceFrame(payload, 48000, GetChannels(), GetSampleFrames());
}

int CMpeg2Aes3Sample::SetSample(int length, const unsigned char* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMemoryStream> stream(new CMemoryStream(length, const_cast<unsigned char*>(bytes)));
    return Read(stream, length);
}

int CMpeg2Aes3Sample::GetPayload(CByteArray* out, int& length) {
    const int pairBytes = PairBytes();
    if (pairBytes == 0) return RESULT_ERROR;
    if (out == nullptr) return RESULT_ARGUMENT_NULL;
    const int pairs = (header[0] << 8 | header[1]) / pairBytes;
    if (out->GetLength() < 8 * pairs) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> payload(GetSample());
    const int have = payload != nullptr ? payload->GetLength() / pairBytes : 0;
    if (have < pairs) return RESULT_FORMAT_ERROR;
    const int w = GetBitsPerSample();
    const unsigned char* in = payload->GetData();
    unsigned char* words = out->GetData();
    for (int pair = 0; pair < pairs; ++pair) {
        long long bit = static_cast<long long>(pair) * pairBytes * 8;
        for (int sub = 0; sub < 2; ++sub) {
            uint32_t word = 0;
            for (int j = 0; j < w + 4; ++j, ++bit)
                word |= static_cast<uint32_t>(in[bit >> 3] >> (7 - (bit & 7)) & 1) << (28 - w + j);
            unsigned char* to = words + 8 * pair + 4 * sub;
            to[0] = static_cast<unsigned char>(word);
            to[1] = static_cast<unsigned char>(word >> 8);
            to[2] = static_cast<unsigned char>(word >> 16);
            to[3] = static_cast<unsigned char>(word >> 24);
        }
    }
    length = 8 * pairs;
    return RESULT_OK;
}

int CMpeg2Aes3Sample::SetPayload(CByteArray* words) {
    if (words == nullptr) return RESULT_ARGUMENT_NULL;
    const int pairBytes = PairBytes();
    if (pairBytes == 0) return RESULT_ERROR;
    const int pairs = words->GetLength() / 8;
    const long long size = static_cast<long long>(pairs) * pairBytes;
    if (size > 65535) return RESULT_ARGUMENT_OUT_OF_RANGE;
    header[0] = static_cast<unsigned char>(size >> 8);
    header[1] = static_cast<unsigned char>(size);
    RObject<CByteArray> payload(new CByteArray(static_cast<int>(size)));
    unsigned char* out = payload->GetData();
    std::fill(out, out + size, 0);
    const unsigned char* in = words->GetData();
    const int w = GetBitsPerSample();
    long long bit = 0;
    for (int sub = 0; sub < 2 * pairs; ++sub) {
        const unsigned char* from = in + 4 * sub;
        const uint32_t word = static_cast<uint32_t>(from[0]) | static_cast<uint32_t>(from[1]) << 8 |
                              static_cast<uint32_t>(from[2]) << 16 | static_cast<uint32_t>(from[3]) << 24;
        for (int j = 0; j < w + 4; ++j, ++bit)
            if ((word >> (28 - w + j) & 1) != 0)
                out[bit >> 3] |= static_cast<unsigned char>(0x80 >> (bit & 7));
    }
    Refresh(payload);
    return RESULT_OK;
}

int CMpeg2Aes3Sample::GetPayloadLength(uint32_t format) const {
    if (Is24BitFormat(format)) return GetSubframes() * 3;
    if (Is16BitFormat(format)) return GetSubframes() * 2;
    return 0;
}

int CMpeg2Aes3Sample::GetPayload(CMpeg2Aes3ChannelStatus* status, uint32_t format, CByteArray* out,
                                 int& length) {
    const bool wide = Is24BitFormat(format);
    if (!wide && !Is16BitFormat(format)) return RESULT_NOT_SUPPORTED;
    if (out == nullptr) return RESULT_ARGUMENT_NULL;
    if (out->GetLength() < GetPayloadLength(format)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int pairBytes = PairBytes();
    if (pairBytes == 0) return RESULT_ERROR;
    RObject<CByteArray> words(new CByteArray(8 * ((header[0] << 8 | header[1]) / pairBytes)));
    int wordBytes = 0;
    const int result = GetPayload(words, wordBytes);
    if (result < 0) return result;
    const int subframes = wordBytes / 4;
    const int channels = GetChannels();
    const bool bigEndian = IsBigEndianFormat(format);
    const bool gather = status != nullptr && format == FourCharCode("sowt");
    const unsigned char* in = words->GetData();
    unsigned char* pcm = out->GetData();
    for (int k = 0; k < subframes; ++k) {
        const unsigned char* from = in + 4 * k;
        const uint32_t word = static_cast<uint32_t>(from[0]) | static_cast<uint32_t>(from[1]) << 8 |
                              static_cast<uint32_t>(from[2]) << 16 | static_cast<uint32_t>(from[3]) << 24;
        if (wide) {
            const uint32_t value = word >> 4 & 0xFFFFFF;
            const unsigned char bytes[3] = {static_cast<unsigned char>(value >> 16),
                                            static_cast<unsigned char>(value >> 8),
                                            static_cast<unsigned char>(value)};
            for (int b = 0; b < 3; ++b)
                *pcm++ = bigEndian ? bytes[b] : bytes[2 - b];
        } else {
            const uint32_t value = word >> 12 & 0xFFFF;
            *pcm++ = static_cast<unsigned char>(bigEndian ? value >> 8 : value);
            *pcm++ = static_cast<unsigned char>(bigEndian ? value : value >> 8);
        }
        const int m = k % channels;
        if (!gather || m >= CMpeg2Aes3ChannelStatus::kChannels) continue;
        // F marks the first frame of a block on both channels of the pair.
        if ((word >> 31 & 1) != 0) {
            status->counters[m] = 0;
            if (m + 1 < CMpeg2Aes3ChannelStatus::kChannels) status->counters[m + 1] = 0;
        }
        const long long frame = status->counters[m]++;
        if (frame % CMpeg2Aes3ChannelStatus::kFrames == 0) status->Extract(m);
        status->flags[m][frame % CMpeg2Aes3ChannelStatus::kFrames] =
            static_cast<unsigned char>(word >> 28 << 4);
    }
    length = subframes * (wide ? 3 : 2);
    return RESULT_OK;
}

int CMpeg2Aes3Sample::SetPayload(CMpeg2Aes3ChannelStatus* status, uint32_t format, CByteArray* pcm) {
    const bool wide = Is24BitFormat(format);
    if (!wide && !Is16BitFormat(format)) return RESULT_NOT_SUPPORTED;
    if (pcm == nullptr) return RESULT_ARGUMENT_NULL;
    const int width = wide ? 3 : 2;
    const int samples = pcm->GetLength() / width;
    const int channels = GetChannels();
    const bool bigEndian = IsBigEndianFormat(format);
    RObject<CByteArray> words(new CByteArray(4 * samples));
    const unsigned char* in = pcm->GetData();
    unsigned char* out = words->GetData();
    for (int k = 0; k < samples; ++k, in += width) {
        uint32_t word = 0;
        if (wide) {
            const uint32_t value = bigEndian ? static_cast<uint32_t>(in[0]) << 16 | in[1] << 8 | in[2]
                                             : static_cast<uint32_t>(in[2]) << 16 | in[1] << 8 | in[0];
            word = value << 4;
        } else {
            const uint32_t value = bigEndian ? static_cast<uint32_t>(in[0]) << 8 | in[1]
                                             : static_cast<uint32_t>(in[1]) << 8 | in[0];
            word = value << 12;
        }
        const int m = k % channels;
        if (status != nullptr && m < CMpeg2Aes3ChannelStatus::kChannels) {
            const long long frame = status->counters[m]++;
            word |= static_cast<uint32_t>(status->flags[m][frame % CMpeg2Aes3ChannelStatus::kFrames] >> 4)
                    << 28;
        }
        out[4 * k] = static_cast<unsigned char>(word);
        out[4 * k + 1] = static_cast<unsigned char>(word >> 8);
        out[4 * k + 2] = static_cast<unsigned char>(word >> 16);
        out[4 * k + 3] = static_cast<unsigned char>(word >> 24);
    }
    return SetPayload(words);
}

CByteArray* CMpeg2Aes3Sample::GetPcm() {
    const uint32_t format = GetBitsPerSample() == 16 ? FourCharCode("sowt") : FourCharCode("in24");
    RObject<CByteArray> pcm(new CByteArray(GetPayloadLength(format)));
    int length = 0;
    if (GetPayload(nullptr, format, pcm, length) < 0) return nullptr;
    return AddReference(pcm.ObjectPointer());
}

int CMpeg2Aes3Sample::GetLength() {
    return 4 + CMpeg2AudioFrameSample::GetLength();
}

int CMpeg2Aes3Sample::Read(CStream* stream, int) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const long long position = stream->GetPosition();
    unsigned char read[4];
    int result = stream->Read(read, 4);
    if (result < 0) return result;
    if (result < 4) return RESULT_END_OF_STREAM;
    const int size = read[0] << 8 | read[1];
    RObject<CByteArray> payload(new CByteArray(size));
    result = size > 0 ? stream->Read(payload->GetData(), size) : 0;
    if (result < 0) return result;
    // A size that claims more than the packet holds: nothing is taken.
    if (result < size) return RESULT_END_OF_STREAM;
    if (position >= 0) SetPosition(position);
    std::copy(read, read + 4, header);
    Refresh(payload);
    return result;
}

int CMpeg2Aes3Sample::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = stream->Write(header, 4);
    if (result < 0) return result;
    return CMpeg2AudioFrameSample::Write(stream);
}

CMpeg2Aes3Stream::CMpeg2Aes3Stream() : CMpeg2ElementaryStream(FourCharCode("302m")) {
    SetStreamIdentifier(0xBD);
}

int CMpeg2Aes3Stream::Fragment() {
    return PackSamples(this, GetSampleList(), GetPacketList());
}

int CMpeg2Aes3Stream::Assemble(bool) {
    return AssemblePerPacket(GetPacketList(), GetSampleList(), nextPts,
                             [](const unsigned char* data, int length) -> CMpeg2AudioFrameSample* {
                                 RObject<CMpeg2Aes3Sample> sample(new CMpeg2Aes3Sample());
                                 if (sample->SetSample(length, data) < 0 || sample->GetBitsPerSample() > 24)
                                     return nullptr;
                                 return AddReference(sample.ObjectPointer());
                             });
}

} // namespace Orvelle::Kiv
