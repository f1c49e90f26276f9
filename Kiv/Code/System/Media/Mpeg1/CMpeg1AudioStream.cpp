#include "Media/Mpeg1/CMpeg1AudioStream.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Result.h"

namespace Orvelle::Kiv {

// ---- sample

CMpeg1AudioSample::CMpeg1AudioSample() : CMpeg1MediaSample(FourCharCode("mpga")) {}

CMpeg1AudioSample::~CMpeg1AudioSample() {
    ReleaseReference(buffer);
}

int CMpeg1AudioSample::GetLength() {
    return buffer != nullptr ? buffer->GetLength() : 0;
}

int CMpeg1AudioSample::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(length));
    if (length > 0) {
        const int got = stream->Read(bytes);
        if (got < 0) return got;
        if (got < length) return RESULT_END_OF_STREAM;
    }
    ReleaseReference(buffer);
    buffer = bytes.SafeAcquire();
    return RESULT_OK;
}

int CMpeg1AudioSample::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (buffer == nullptr || buffer->GetLength() == 0) return RESULT_OK;
    const int result = stream->Write(buffer);
    return result < 0 ? result : RESULT_OK;
}

const unsigned char* CMpeg1AudioSample::Header() const {
    return buffer != nullptr && buffer->GetLength() >= 4 ? buffer->GetData() : nullptr;
}

int CMpeg1AudioSample::GetFrameLength(const unsigned char* header) {
    int length = 0, sampleRate = 0, samplesPerFrame = 0;
    return header != nullptr && CMpeg1AudioStream::ReadHeader(header, length, sampleRate, samplesPerFrame)
               ? length
               : 0;
}

int CMpeg1AudioSample::GetBitRate(const unsigned char* header) {
    return header != nullptr && CMpeg2AudioSample::HasSyncWord(header) ? CMpeg2AudioSample::GetBitRate(header)
                                                                       : 0;
}

int CMpeg1AudioSample::GetLayer() const {
    const unsigned char* header = Header();
    return header != nullptr ? CMpeg2AudioSample::GetLayer(header) : 0;
}

int CMpeg1AudioSample::GetSamplingFrequency() const {
    static const int kRates[3] = {44100, 48000, 32000};
    const unsigned char* header = Header();
    if (header == nullptr) return 0;
    const int index = CMpeg2AudioSample::GetSamplingFrequencyIndex(header);
    if (index == 3) return 0;
    return kRates[index] >> ((header[1] & 0x08) != 0 ? 0 : 1);
}

int CMpeg1AudioSample::GetChannelMode() const {
    const unsigned char* header = Header();
    return header != nullptr ? header[3] >> 6 : 0;
}

int CMpeg1AudioSample::GetChannels() const {
    return Header() != nullptr && GetChannelMode() == 3 ? 1 : 2;
}

int CMpeg1AudioSample::GetSamplesPerFrame() const {
    const unsigned char* header = Header();
    return header != nullptr ? CMpeg2AudioSample::GetSamplesPerFrame(header) : 0;
}

int CMpeg1AudioSample::GetBitRate() const {
    return GetBitRate(Header());
}

int CMpeg1AudioSample::Read(CMemoryStream* stream, bool final, CMpeg1AudioSample*& frame) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char* bytes = stream->GetData();
    const long long end = stream->GetLength();
    for (long long at = stream->GetPosition(); at + 3 < end; ++at) {
        int length = 0, sampleRate = 0, samplesPerFrame = 0;
        if (!CMpeg1AudioStream::ReadHeader(bytes + at, length, sampleRate, samplesPerFrame)) continue;
        // A frame counts once the next one's header confirms it; at the end
        // of the stream only one that ends exactly with the data. A last
        // frame cut short is dropped, not handed out as a frame.
        const long long frameEnd = at + length;
        if (frameEnd + 4 <= end) {
            if (!CMpeg1AudioStream::Follows(bytes + at, bytes + frameEnd)) continue;
        } else if (!final || frameEnd > end) {
            return RESULT_OK;
        } else if (frameEnd < end) {
            continue;
        }
        int result = stream->Seek(at, CStream::Begin);
        if (result < 0) return result;
        RObject<CMpeg1AudioSample> found(new CMpeg1AudioSample());
        found->SetPosition(at);
        if ((result = found->Read(static_cast<CStream*>(stream), length)) < 0) return result;
        ReleaseReference(frame);
        frame = AddReference(found.ObjectPointer());
        return length;
    }
    return RESULT_OK;
}

// ---- parser

CMpeg1AudioStream::CMpeg1AudioStream()
    : CMpeg1ElementaryStream(FourCharCode("mpga")), window(new CMpeg1ElementaryPacketPayload()) {
    SetStreamIdentifier(0xC0);
}

CMpeg1AudioStream::~CMpeg1AudioStream() {
    window->Release();
}

bool CMpeg1AudioStream::ReadHeader(const unsigned char header[4], int& length, int& sampleRate,
                                   int& samplesPerFrame) {
    // MPEG-2.5's shorter sync word is not taken for a frame.
    if (!CMpeg2AudioSample::HasSyncWord(header)) return false;
    int channels = 0;
    length = CMpeg2AudioSample::GetFrameLength(header, sampleRate, channels, samplesPerFrame);
    return length > 0;
}

bool CMpeg1AudioStream::Follows(const unsigned char* frame, const unsigned char* next) {
    // The same layer, version, bit rate, frequency, mode and emphasis; the
    // padding and private bits and the mode extension change from frame to
    // frame.
    return next[0] == 0xFF && next[1] == frame[1] && (next[2] & 0xFC) == (frame[2] & 0xFC) &&
           (next[3] & 0xCF) == (frame[3] & 0xCF);
}

int CMpeg1AudioStream::Assemble(bool flush) {
    CList<CMpeg1ElementaryPacket>* packets = GetPacketList();
    packets->ResetCursor();
    while (packets->MoveCursor()) {
        RObject<CMpeg1ElementaryPacket> packet(packets->GetCursor()->GetCurrent());
        if (packet == nullptr) continue;
        const int result = window->AddPacket(packet);
        if (result < 0) return result;
    }
    packets->Clear();

    RObject<CMemoryStream> stream;
    int result = window->Begin(stream);
    if (result < 0) return result;
    for (;;) {
        CMpeg1AudioSample* found = nullptr;
        const int length = CMpeg1AudioSample::Read(stream, flush, found);
        if (length < 0) return length;
        if (found == nullptr) break;
        RObject<CMpeg1AudioSample> sample(found);
        const long long at = sample->GetPosition();

        RObject<CMpeg1ElementaryPacket> packet;
        int offset = 0;
        if ((result = window->GetCurrentPacket(at, packet, offset)) < 0) return result;
        const long long packetPts = packet->GetPresentationTimestamp();
        if (packetPts >= 0 && packet != timedPacket) {
            timedPacket = packet;
            lastPts = packetPts;
            samplesSince = 0;
        }
        sample->SetPosition(packet->GetPosition());
        sample->SetOffset(offset);
        const int sampleRate = sample->GetSamplingFrequency();
        if (lastPts >= 0 && sampleRate > 0) {
            const long long pts = (lastPts + samplesSince * 90000 / sampleRate) & ((1LL << 33) - 1);
            sample->SetPresentationTimestamp(pts);
            sample->SetDecodingTimestamp(pts);
        }
        samplesSince += sample->GetSamplesPerFrame();
        if ((result = GetSampleList()->Add(sample)) < 0) return result;
    }
    return window->End(stream);
}

int CMpeg1AudioStream::Fragment() {
    CList<CMpeg1MediaSample>* samples = GetSampleList();
    samples->ResetCursor();
    while (samples->MoveCursor()) {
        RObject<CMpeg1MediaSample> sample(samples->GetCursor()->GetCurrent());
        if (sample == nullptr) continue;
        RObject<CByteArray> bytes(new CByteArray(sample->GetLength()));
        int result = sample->Write(bytes);
        if (result < 0) return result;
        RObject<CMpeg1ElementaryPacket> packet(new CMpeg1ElementaryPacket(GetStreamIdentifier()));
        if (sample->GetPresentationTimestamp() >= 0)
            packet->SetPresentationTimestamp(sample->GetPresentationTimestamp());
        packet->SetPayload(bytes);
        if ((result = GetPacketList()->Add(packet)) < 0) return result;
    }
    samples->Clear();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
