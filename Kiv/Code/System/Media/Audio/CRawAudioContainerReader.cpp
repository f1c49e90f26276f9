#include "Media/Audio/CRawAudioContainerReader.h"

#include "CStream.h"
#include "CValueList.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/Id3/CId3Tag.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CRawAudioContainerReader::CRawAudioContainerReader(uint32_t id, uint32_t format, uint32_t otherFormat)
    : CContainerReader(id), formats{format, otherFormat} {}

CRawAudioContainerReader::~CRawAudioContainerReader() {
    ReleaseReference(properties);
    ReleaseReference(stream);
}

CValueList<uint32_t>* CRawAudioContainerReader::GetAudioFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format : formats) {
        if (format != 0) list->AddValue(format);
    }
    return list;
}

int CRawAudioContainerReader::GetAudioMediaCount() {
    return 1;
}

CAudioProperties* CRawAudioContainerReader::GetAudioProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

int CRawAudioContainerReader::EndIndex() {
    ReleaseReference(stream);
    stream = nullptr;
    return 0;
}

bool CRawAudioContainerReader::IsAudioReady(int index) {
    return index == 0;
}

bool CRawAudioContainerReader::WaitForMedia(int) {
    return true;
}

int CRawAudioContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                            CMemoryDataReference*& out) {
    out = nullptr;
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

int CRawAudioContainerReader::SkipTag(CStream* stream, int64_t& length) {
    length = 0;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CId3Tag> tag(new CId3Tag());
    if (tag->Read(stream) >= 0) {
        length = stream->GetPosition();
        return length < 0 ? static_cast<int>(length) : 0;
    }
    // A tag whose frames the tag reader refuses (a cover picture of a kind
    // it does not know, say) still says how long it is: the stream follows it.
    const int64_t declared = TagLengthAt(stream, 0);
    if (declared < 0) return static_cast<int>(declared);
    const int64_t end = stream->GetLength();
    if (declared > 0 && end >= 0 && declared <= end) length = declared;
    const int result = stream->Seek(length, CStream::Begin);
    return result < 0 ? result : 0;
}

int64_t CRawAudioContainerReader::TagLength(const unsigned char* h) {
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (h[i] & 0x80) return 0;
        size = size << 7 | h[i];
    }
    // A footer (version 4) repeats the header after the frames.
    return 10 + size + ((h[5] & 0x10) != 0 ? 10 : 0);
}

int64_t CRawAudioContainerReader::TagLengthAt(CStream* stream, int64_t position) {
    unsigned char header[10];
    const int result = ReadAt(stream, position, header, 10);
    if (result < 0) return result;
    return result < 10 ? 0 : TagLength(header);
}

int64_t CRawAudioContainerReader::SkipTagsAt(CStream* stream, int64_t position) {
    for (;;) {
        const int64_t tag = TagLengthAt(stream, position);
        if (tag <= 0) return tag < 0 ? tag : position;
        position += tag;
    }
}

int CRawAudioContainerReader::ReadAt(CStream* stream, int64_t position, unsigned char* data, int count) {
    if (stream == nullptr || data == nullptr) return RESULT_ARGUMENT_NULL;
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    int filled = 0;
    while (filled < count) {
        result = stream->Read(data + filled, count - filled);
        if (result < 0) return result;
        if (result == 0) break;
        filled += result;
    }
    return filled;
}

int CRawAudioContainerReader::OpenFile() {
    ReleaseReference(stream);
    stream = nullptr;
    nextFrame = 0;
    return OpenStream(stream);
}

int CRawAudioContainerReader::MakeSample(int64_t position, int length, int frames, CAudioSample*& sample) {
    RObject<CAudioSample> made(new CAudioSample(1, frames));
    RObject<CContainerDataReference> reference(new CContainerDataReference(position, length));
    const int result = made->SetDataReference(reference);
    if (result < 0) return result;
    sample = made.SafeAcquire();
    return 0;
}

} // namespace Orvelle::Kiv
