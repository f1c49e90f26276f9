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
        if (!MpegAudioHasSync(h) || MpegAudioLayer(h) == 0 || MpegAudioBitRateIndex(h) == 15 ||
            MpegAudioRateIndex(h) == 3)
            continue;
        if (opening && MpegAudioBitRateIndex(h) == 0) continue;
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
    const int64_t length = stream->GetLength();
    if (length < 0) return static_cast<int>(length);
    // Exact for constant bit rates only: every frame is taken to be as long as the first.
    const int64_t frames = (length - tag) / frameLength * made->GetFramesPerPacket();
    if ((result = made->SetDuration(frames)) < 0) return result;
    ReleaseReference(properties);
    properties = made.SafeAcquire();
    nextFrame = first;
    return 0;
}

int CMpegAudioContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    if (stream == nullptr || properties == nullptr) return RESULT_BAD_ORDER_ERROR;
    CAutoLock lock(stream);
    unsigned char h[kMpegAudioHeaderBytes];
    const int result = ReadAt(stream, nextFrame, h, kMpegAudioHeaderBytes);
    if (result < 0) return result;
    // Reading takes any 11-bit syncword; damage in the middle ends the track there.
    if (result < kMpegAudioHeaderBytes || h[0] != 0xFF || h[1] < 0xE0) return 0;
    const int frameLength = GetFrameLength(h);
    if (frameLength == 0) return 0;
    const int64_t position = nextFrame;
    nextFrame += frameLength;
    return MakeSample(position, frameLength, properties->GetFramesPerPacket(), sample);
}

int ContainerReaderInventory::AddMpegAudioContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpegAudioContainerReader>(name);
}

} // namespace Orvelle::Kiv
