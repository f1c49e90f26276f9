#include "Media/Audio/CAacContainerReader.h"

#include "CByteArray.h"
#include "CStream.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool aacReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CAacContainerReader>(ComponentKind::ContainerReader);

constexpr int kAdtsHeaderBytes = 7;
constexpr int kAdtsFramesPerBlock = 1024;

} // namespace

CAacContainerReader::CAacContainerReader() : CRawAudioContainerReader(ComponentID, FourCharCode("mp4a")) {}

bool CAacContainerReader::ParseHeader(const unsigned char* b, Header& header) {
    // Twelve bits of syncword, then the MPEG version bit, then layer 0.
    if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return false;
    header.headerLength = (b[1] & 1) != 0 ? 7 : 9;
    header.profile = b[2] >> 6;
    header.frequencyIndex = b[2] >> 2 & 0x0F;
    header.channelConfiguration = (b[2] & 1) << 2 | b[3] >> 6;
    header.frameLength = (b[3] & 3) << 11 | b[4] << 3 | b[5] >> 5;
    header.rawDataBlocks = (b[6] & 3) + 1;
    return true;
}

int CAacContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t tag = 0;
    int result = SkipTag(probed, tag);
    if (result < 0) return result;
    unsigned char bytes[kAdtsHeaderBytes];
    if ((result = ReadAt(probed, tag, bytes, kAdtsHeaderBytes)) < 0) return result;
    Header first;
    if (result < kAdtsHeaderBytes || !ParseHeader(bytes, first) || first.frequencyIndex > 12 ||
        first.channelConfiguration == 0)
        return RESULT_NOT_SUPPORTED;
    // Streams made for broadcast carry ID3v2 tags between frames too.
    const int64_t next = SkipTagsAt(probed, tag + first.frameLength);
    if (next < 0) return static_cast<int>(next);
    if ((result = ReadAt(probed, next, bytes, kAdtsHeaderBytes)) < 0) return result;
    Header second;
    if (result < kAdtsHeaderBytes || !ParseHeader(bytes, second) ||
        second.frequencyIndex != first.frequencyIndex ||
        second.channelConfiguration != first.channelConfiguration)
        return RESULT_NOT_SUPPORTED;
    return 128;
}

int CAacContainerReader::BeginIndex() {
    int result = OpenFile();
    if (result < 0) return result;
    int64_t tag = 0;
    if ((result = SkipTag(stream, tag)) < 0) return result;

    unsigned char bytes[kAdtsHeaderBytes];
    if ((result = ReadAt(stream, tag, bytes, kAdtsHeaderBytes)) < 0) return result;
    if (result < kAdtsHeaderBytes) return RESULT_END_OF_STREAM;
    const int frameLength = CMpeg2AacSample::GetFrameLength(bytes);
    if (frameLength == 0) return RESULT_FORMAT_ERROR;
    // The description comes from a frame of one raw data block, as a decoder
    // configured from it expects every frame to be.
    Header header;
    ParseHeader(bytes, header);
    if (header.rawDataBlocks != 1) return RESULT_ERROR;
    RObject<CByteArray> frame(new CByteArray(frameLength));
    if ((result = ReadAt(stream, tag, frame->GetData(), frameLength)) < 0) return result;
    if (result < frameLength) return RESULT_END_OF_STREAM;
    RObject<CMpeg2AacSample> first(new CMpeg2AacSample(frame->GetData(), frameLength));
    RObject<CAudioProperties> made(new CAudioProperties());
    if ((result = CMpegContainerReader::SetProperties(made, first.ObjectPointer())) < 0) return result;
    ReleaseReference(properties);
    properties = made.SafeAcquire();
    nextFrame = tag;
    return 0;
}

int CAacContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    CAutoLock lock(stream);
    const int64_t position = SkipTagsAt(stream, nextFrame);
    if (position < 0) return static_cast<int>(position);
    unsigned char bytes[kAdtsHeaderBytes];
    const int result = ReadAt(stream, position, bytes, kAdtsHeaderBytes);
    if (result < 0) return result;
    if (result < kAdtsHeaderBytes) return 0;
    Header header;
    ParseHeader(bytes, header);
    // A frame no longer than its header would never move the reading on; a
    // frame the file cuts off has no sound to give.
    if (header.frameLength <= header.headerLength) return 0;
    const int64_t length = stream->GetLength();
    if (length >= 0 && position + header.frameLength > length) return 0;
    nextFrame = position + header.frameLength;
    return MakeSample(position + header.headerLength, header.frameLength - header.headerLength,
                      kAdtsFramesPerBlock * header.rawDataBlocks, sample);
}

int ContainerReaderInventory::AddAacContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CAacContainerReader>(name);
}

} // namespace Orvelle::Kiv
