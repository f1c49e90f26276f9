#include "Media/Avi/CAviStream.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CList.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "Media/Avi/CAviIndex.h"
#include "Media/ByteReads.h"
#include "Media/Video/CWindowsImageFormat.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

int SeekTo(CBinaryReader* reader, long long position) {
    const int result = reader->Seek(position, CStream::Begin);
    return result < 0 ? result : 0;
}

// Holds the new object in place of the old one.
template <typename T> void Hold(T*& field, T* value) {
    AddReference(value);
    ReleaseReference(field);
    field = value;
}

} // namespace

// --- stream header ---

CAviStreamHeader::CAviStreamHeader(long long position, unsigned size)
    : CAviChunk(position, FourCharCode("strh"), size) {}

CAviStreamHeader::~CAviStreamHeader() = default;

int CAviStreamHeader::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadFour(&fccType);
    if (result >= 0) result = reader->ReadFour(&fccHandler);
    if (result >= 0) result = reader->ReadInt32(&dwFlags);
    if (result >= 0) result = reader->ReadInt16(&wPriority);
    if (result >= 0) result = reader->ReadInt16(&wLanguage);
    uint32_t* fields[] = {&dwInitialFrames,       &dwScale,   &dwRate,      &dwStart, &dwLength,
                          &dwSuggestedBufferSize, &dwQuality, &dwSampleSize};
    for (uint32_t* field : fields) {
        if (result >= 0) result = reader->ReadInt32(field);
    }
    // The common 56-byte header has a rectangle of 16-bit values.
    for (int32_t& side : rcFrame) {
        if (result < 0) break;
        if (size == 56) {
            int16_t value = 0;
            result = reader->ReadInt16(&value);
            side = value;
        } else {
            result = reader->ReadInt32(&side);
        }
    }
    if (result < 0) return result;
    return SeekTo(reader, GetNextPosition());
}

// --- stream formats ---

CAviStreamFormat::CAviStreamFormat(long long position, unsigned size)
    : CAviChunk(position, FourCharCode("strf"), size) {}

CAviStreamFormat::~CAviStreamFormat() = default;

CAviVideoStreamFormat::CAviVideoStreamFormat(long long position, unsigned size)
    : CAviStreamFormat(position, size) {}

CAviVideoStreamFormat::~CAviVideoStreamFormat() {
    ReleaseReference(format);
}

int CAviVideoStreamFormat::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CWindowsImageFormat> read(new CWindowsImageFormat());
    const int result = read->Read(reader);
    if (result < 0) return result;
    Hold(format, read.ObjectPointer());
    return SeekTo(reader, GetNextPosition());
}

CWindowsImageFormat* CAviVideoStreamFormat::GetFormat() const {
    return AddReference(format);
}

CAviAudioStreamFormat::CAviAudioStreamFormat(long long position, unsigned size)
    : CAviStreamFormat(position, size) {}

CAviAudioStreamFormat::~CAviAudioStreamFormat() {
    ReleaseReference(format);
}

int CAviAudioStreamFormat::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CWindowsAudioFormat> read(new CWindowsAudioFormat());
    const int result = read->Read(reader, size > 16);
    if (result < 0) return result;
    Hold(format, read.ObjectPointer());
    return SeekTo(reader, GetNextPosition());
}

CWindowsAudioFormat* CAviAudioStreamFormat::GetFormat() const {
    return AddReference(format);
}

// --- handler data ---

CAviStreamHandlerData::CAviStreamHandlerData(long long position, unsigned size)
    : CAviChunk(position, FourCharCode("strd"), size) {}

CAviStreamHandlerData::~CAviStreamHandlerData() {
    ReleaseReference(data);
}

int CAviStreamHandlerData::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    // A chunk cut short by the end of the file keeps what there is; its size
    // alone never decides how much is allocated.
    long long length = size;
    const long long remaining = ByteReads::Remaining(reader);
    if (remaining >= 0) length = std::min(length, remaining);
    length = std::min<long long>(length, INT32_MAX);
    RObject<CByteArray> read(new CByteArray(static_cast<int>(length)));
    if (length > 0) reader->ReadBytes(read->GetData(), static_cast<int>(length));
    Hold(data, read.ObjectPointer());
    return SeekTo(reader, GetNextPosition());
}

CByteArray* CAviStreamHandlerData::GetData() const {
    return AddReference(data);
}

// --- stream header list ---

CAviStreamHeaderList::CAviStreamHeaderList(long long position, unsigned size)
    : CAviList(position, FourCharCode("LIST"), size, FourCharCode("strl")) {}

CAviStreamHeaderList::~CAviStreamHeaderList() {
    ReleaseReference(streamHeader);
    ReleaseReference(streamFormat);
    ReleaseReference(handlerData);
    ReleaseReference(streamIndex);
}

unsigned CAviStreamHeaderList::GetStreamType() const {
    return streamHeader != nullptr ? streamHeader->GetStreamType() : 0;
}

CAviStreamHeader* CAviStreamHeaderList::GetStreamHeader() const {
    return AddReference(streamHeader);
}

CAviStreamHandlerData* CAviStreamHeaderList::GetStreamHandlerData() const {
    return AddReference(handlerData);
}

CAviStreamIndex* CAviStreamHeaderList::GetStreamIndex() const {
    return AddReference(streamIndex);
}

int CAviStreamHeaderList::ReadChild(CBinaryReader* reader, long long at, unsigned childId,
                                    unsigned childSize) {
    int result = 0;
    switch (childId) {
    case FourCharCode("strh"): {
        RObject<CAviStreamHeader> header(new CAviStreamHeader(at, childSize));
        Hold(streamHeader, header.ObjectPointer());
        result = header->Read(reader);
        break;
    }
    case FourCharCode("strf"): {
        if (streamHeader == nullptr) return RESULT_ERROR;
        RObject<CAviStreamFormat> format;
        if (streamHeader->GetStreamType() == FourCharCode("auds"))
            format = new CAviAudioStreamFormat(at, childSize);
        else if (streamHeader->GetStreamType() == FourCharCode("vids"))
            format = new CAviVideoStreamFormat(at, childSize);
        else
            format = new CAviStreamFormat(at, childSize);
        Hold(streamFormat, format.ObjectPointer());
        result = format->Read(reader);
        break;
    }
    case FourCharCode("strd"): {
        RObject<CAviStreamHandlerData> handler(new CAviStreamHandlerData(at, childSize));
        Hold(handlerData, handler.ObjectPointer());
        result = handler->Read(reader);
        break;
    }
    case FourCharCode("indx"): {
        RObject<CAviStreamIndex> index(new CAviStreamIndex(at, childSize));
        Hold(streamIndex, index.ObjectPointer());
        result = index->Read(reader);
        break;
    }
    default: {
        RObject<CAviChunk> child(new CAviChunk(at, childId, childSize));
        result = ReadAndKeep(reader, child);
        break;
    }
    }
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
