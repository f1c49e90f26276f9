#include "Media/Audio/CMpegAudioContainerReader.h"

#include "CStream.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool mpegAudioReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMpegAudioContainerReader>(ComponentKind::ContainerReader);

constexpr int kMpegAudioHeaderBytes = 4;

int MpegAudioLayer(const unsigned char* h) {
    return h[1] >> 1 & 3;
}
int MpegAudioBitRateIndex(const unsigned char* h) {
    return h[2] >> 4;
}
int MpegAudioRateIndex(const unsigned char* h) {
    return h[2] >> 2 & 3;
}
// Twelve bits of syncword: MPEG-2.5 frames are not taken.
bool MpegAudioHasSync(const unsigned char* h) {
    return h[0] == 0xFF && (h[1] & 0xF0) == 0xF0;
}

// Finds the first header in the search window whose successor agrees with it:
// while probing the successor must keep the bit rate, while opening only the
// layer and rate (and neither may be free format). position is the header's
// offset, or -1 when none is found.
int FindMpegAudioFrame(CStream* stream, int64_t start, bool opening, int64_t& position) {
    position = -1;
    unsigned char h[kMpegAudioHeaderBytes];
    unsigned char next[kMpegAudioHeaderBytes];
    for (int64_t q = start; q < start + CMpegAudioContainerReader::kSearchPositions; ++q) {
        int result = CRawAudioContainerReader::ReadAt(stream, q, h, kMpegAudioHeaderBytes);
        if (result < 0) return result;
        if (result < kMpegAudioHeaderBytes) return 0;
        // A free-format header (bit rate index 0) gives no frame length: its
        // successor would be itself, so it confirms nothing.
        if (!MpegAudioHasSync(h) || MpegAudioLayer(h) == 0 || MpegAudioBitRateIndex(h) == 15 ||
            MpegAudioBitRateIndex(h) == 0 || MpegAudioRateIndex(h) == 3)
            continue;
        const int length = CMpegAudioContainerReader::GetFrameLength(h);
        if ((result = CRawAudioContainerReader::ReadAt(stream, q + length, next, kMpegAudioHeaderBytes)) < 0)
            return result;
        if (result < kMpegAudioHeaderBytes) continue;
        if (!MpegAudioHasSync(next) || MpegAudioLayer(next) != MpegAudioLayer(h) ||
            MpegAudioRateIndex(next) != MpegAudioRateIndex(h))
            continue;
        if (opening ? (MpegAudioBitRateIndex(next) == 0 || MpegAudioBitRateIndex(next) == 15)
                    : MpegAudioBitRateIndex(next) != MpegAudioBitRateIndex(h))
            continue;
        position = q;
        return 0;
    }
    return 0;
}

// The frame at position, ID3v2 tags between frames stepped over: 1 with its
// position, length and header, 0 where the frames end (no syncword, no frame
// length, or a frame the file cuts off), or a result code.
int NextMpegAudioFrame(CStream* stream, int64_t& position, int& length, unsigned char* h) {
    for (;;) {
        int result = CRawAudioContainerReader::ReadAt(stream, position, h, kMpegAudioHeaderBytes);
        if (result < 0) return result;
        if (result < kMpegAudioHeaderBytes) return 0;
        if (h[0] == 'I' && h[1] == 'D' && h[2] == '3') {
            const int64_t tag = CRawAudioContainerReader::TagLengthAt(stream, position);
            if (tag < 0) return static_cast<int>(tag);
            if (tag > 0) {
                position += tag;
                continue;
            }
        }
        // Reading takes any 11-bit syncword; damage in the middle ends the track there.
        if (h[0] != 0xFF || h[1] < 0xE0) return 0;
        length = CMpegAudioContainerReader::GetFrameLength(h);
        if (length == 0) return 0;
        const int64_t end = stream->GetLength();
        return end >= 0 && position + length > end ? 0 : 1;
    }
}

int64_t Be32(const unsigned char* b) {
    return int64_t(b[0]) << 24 | int64_t(b[1]) << 16 | int64_t(b[2]) << 8 | b[3];
}

// What a Xing, Info or VBRI frame says of the file.
struct InfoFrame {
    bool present = false;
    int64_t frames = -1; // frames of sound after it; -1 when it does not say
    bool gapless = false;
    int delay = 0, padding = 0;
};

// Looks in the layer III frame at position for a Xing or Info header (behind
// the side information) or a VBRI header (32 bytes in).
int ReadInfoFrame(CStream* stream, int64_t position, const unsigned char* h, int length, InfoFrame& info) {
    info = InfoFrame{};
    if (MpegAudioLayer(h) != 1) return 0;
    std::vector<unsigned char> frame(static_cast<size_t>(length));
    const int got = CRawAudioContainerReader::ReadAt(stream, position, frame.data(), length);
    if (got < 0) return got;
    auto holds = [&](int offset, int count) { return offset + count <= got; };
    const bool mpeg1 = (h[1] >> 3 & 3) == 3;
    const bool mono = h[3] >> 6 == 3;
    const int xing = kMpegAudioHeaderBytes + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (holds(xing, 8) &&
        (std::memcmp(&frame[xing], "Xing", 4) == 0 || std::memcmp(&frame[xing], "Info", 4) == 0)) {
        info.present = true;
        const int64_t flags = Be32(&frame[xing + 4]);
        int at = xing + 8;
        if (flags & 1) {
            if (!holds(at, 4)) return 0;
            info.frames = Be32(&frame[at]) > 0 ? Be32(&frame[at]) : -1;
            at += 4;
        }
        at += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        // The LAME extension: nine bytes of encoder name, then 12 bits of
        // delay and 12 of padding 21 bytes in.
        if (holds(at, 24) &&
            (std::memcmp(&frame[at], "LAME", 4) == 0 || std::memcmp(&frame[at], "Lavf", 4) == 0 ||
             std::memcmp(&frame[at], "Lavc", 4) == 0)) {
            info.gapless = true;
            info.delay = frame[at + 21] << 4 | frame[at + 22] >> 4;
            info.padding = (frame[at + 22] & 0x0F) << 8 | frame[at + 23];
        }
        return 0;
    }
    const int vbri = kMpegAudioHeaderBytes + 32;
    if (holds(vbri, 18) && std::memcmp(&frame[vbri], "VBRI", 4) == 0) {
        info.present = true;
        info.frames = Be32(&frame[vbri + 14]) > 0 ? Be32(&frame[vbri + 14]) : -1;
    }
    return 0;
}

} // namespace

CMpegAudioContainerReader::CMpegAudioContainerReader()
    : CRawAudioContainerReader(ComponentID, FourCharCode("mpga")) {}

int CMpegAudioContainerReader::GetFrameLength(const unsigned char* header) {
    int rate = 0, channels = 0, frameSamples = 0;
    return CMpeg2AudioSample::GetFrameLength(header, rate, channels, frameSamples);
}

int CMpegAudioContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t tag = 0;
    int result = SkipTag(probed, tag);
    if (result < 0) return result;
    int64_t position = -1;
    if ((result = FindMpegAudioFrame(probed, tag, false, position)) < 0) return result;
    return position >= 0 ? 32 : 0;
}

int CMpegAudioContainerReader::BeginIndex() {
    int result = OpenFile();
    if (result < 0) return result;
    int64_t tag = 0;
    if ((result = SkipTag(stream, tag)) < 0) return result;
    int64_t first = -1;
    if ((result = FindMpegAudioFrame(stream, tag, true, first)) < 0) return result;
    if (first < 0) first = tag + kSearchPositions;

    unsigned char h[kMpegAudioHeaderBytes];
    if ((result = ReadAt(stream, first, h, kMpegAudioHeaderBytes)) < 0) return result;
    if (result < kMpegAudioHeaderBytes) return RESULT_END_OF_STREAM;
    RObject<CAudioProperties> made(new CAudioProperties());
    if ((result = CMpegContainerReader::SetMpegAudioProperties(made, h, kMpegAudioHeaderBytes)) < 0)
        return result;
    const int frameLength = GetFrameLength(h);
    if (frameLength == 0) return RESULT_ERROR;
    InfoFrame info;
    if ((result = ReadInfoFrame(stream, first, h, frameLength, info)) < 0) return result;
    const int64_t sound = info.present ? first + frameLength : first;
    // Without a count from the encoder the frames are counted: a first
    // frame's bit rate says nothing of a variable-rate file's length.
    int64_t frames = info.frames;
    if (frames < 0) {
        frames = 0;
        int64_t position = sound;
        int length = 0;
        unsigned char header[kMpegAudioHeaderBytes];
        while ((result = NextMpegAudioFrame(stream, position, length, header)) > 0) {
            ++frames;
            position += length;
        }
        if (result < 0) return result;
    }
    const int64_t total = frames * made->GetFramesPerPacket();
    skip = 0;
    end = -1;
    if (info.gapless) {
        skip = std::min<int64_t>(info.delay + kDecoderDelay, total);
        end = std::clamp<int64_t>(total - info.padding + kDecoderDelay, skip, total);
    }
    if ((result = made->SetDuration((end < 0 ? total : end) - skip)) < 0) return result;
    ReleaseReference(properties);
    properties = made.SafeAcquire();
    nextFrame = sound;
    handed = 0;
    return 0;
}

int CMpegAudioContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    if (stream == nullptr || properties == nullptr) return RESULT_BAD_ORDER_ERROR;
    CAutoLock lock(stream);
    unsigned char h[kMpegAudioHeaderBytes];
    int64_t position = nextFrame;
    int length = 0;
    int result = NextMpegAudioFrame(stream, position, length, h);
    if (result <= 0) return result;
    nextFrame = position + length;
    const int frames = properties->GetFramesPerPacket();
    if ((result = MakeSample(position, length, frames, sample)) < 0) return result;
    // The encoder's delay is trimmed from the first frames, its padding from the last.
    const int64_t from = handed, to = handed + frames;
    handed = to;
    int64_t head = from < skip ? std::min(to, skip) - from : 0;
    int64_t tail = end >= 0 && to > end ? to - std::max(end, from) : 0;
    if (head > 0 && tail > 0) {
        head = std::min<int64_t>(head + tail, frames);
        tail = 0;
    }
    if (head > 0 || tail > 0)
        result = sample->SetCompositionTrim(static_cast<int>(head), static_cast<int>(tail));
    if (result < 0) {
        ReleaseReference(sample);
        sample = nullptr;
        return result;
    }
    return 0;
}

int ContainerReaderInventory::AddMpegAudioContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpegAudioContainerReader>(name);
}

} // namespace Orvelle::Kiv
