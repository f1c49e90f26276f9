#include "Media/Avi/CAviMovie.h"

#include "CBinaryReader.h"
#include "CList.h"
#include "Media/Avi/CAviIndex.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

// --- media chunks ---

CAviMediaChunk::CAviMediaChunk(long long position, unsigned id, unsigned size)
    : CAviChunk(position, id, size, 0xFFFF0000u | (id & 0xFFFFu)) {}

CAviMediaChunk::~CAviMediaChunk() = default;

int CAviMediaChunk::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = reader->Skip(static_cast<long long>(size) + (size & 1));
    return result < 0 ? result : 0;
}

CAviMediaChunk* CAviMediaChunk::Create(long long position, unsigned id, unsigned size) {
    switch (0xFFFF0000u | (id & 0xFFFFu)) {
    case CAviUncompressedFrame::TypeId:
        return new CAviUncompressedFrame(position, id, size);
    case CAviCompressedFrame::TypeId:
        return new CAviCompressedFrame(position, id, size);
    case CAviPaletteChange::TypeId:
        return new CAviPaletteChange(position, id, size);
    case CAviWaveBytes::TypeId:
        return new CAviWaveBytes(position, id, size);
    default:
        return nullptr;
    }
}

// --- record list ---

CAviRecordList::CAviRecordList(long long position, unsigned size)
    : CAviList(position, FourCharCode("LIST"), size, FourCharCode("rec ")) {}

CAviRecordList::~CAviRecordList() = default;

CAviChunk* CAviRecordList::CreateDataChunk(long long position, unsigned id, unsigned size) {
    if (CAviChunk* media = CAviMediaChunk::Create(position, id, size)) return media;
    if ((id >> 16) == 0x6978) return new CAviStandardIndex(position, size, 0);
    return new CAviChunk(position, id, size);
}

int CAviRecordList::ReadChild(CBinaryReader* reader, long long at, unsigned childId, unsigned childSize) {
    RObject<CAviChunk> child(CreateDataChunk(at, childId, childSize));
    return ReadAndKeep(reader, child);
}

// --- movie list ---

CAviMovieList::CAviMovieList(long long position, unsigned size)
    : CAviList(position, FourCharCode("LIST"), size, FourCharCode("movi")),
      recordLists(new CList<CAviRecordList>()) {}

CAviMovieList::~CAviMovieList() {
    recordLists->Release();
}

CList<CAviRecordList>* CAviMovieList::GetRecordLists() const {
    return AddReference(recordLists);
}

int CAviMovieList::ReadChild(CBinaryReader* reader, long long at, unsigned childId, unsigned childSize) {
    if (childId != FourCharCode("LIST")) {
        RObject<CAviChunk> child(CAviRecordList::CreateDataChunk(at, childId, childSize));
        return ReadAndKeep(reader, child);
    }
    uint32_t type = 0;
    int result = reader->ReadFour(&type);
    if (result < 0) return result;
    if (type != FourCharCode("rec ")) {
        RObject<CAviList> list(new CAviList(at, childId, childSize, type));
        return ReadAndKeep(reader, list);
    }
    RObject<CAviRecordList> record(new CAviRecordList(at, childSize));
    if ((result = record->Read(reader)) < 0) return result;
    return recordLists->Add(record) < 0 ? RESULT_ERROR : 0;
}

} // namespace Orvelle::Kiv
