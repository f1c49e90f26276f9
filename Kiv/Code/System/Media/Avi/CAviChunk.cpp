#include "Media/Avi/CAviChunk.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CList.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Lists nest a few levels in real files; a file that nests them deeper than
// this is refused before the recursion can exhaust the stack.
constexpr int kMaximumListDepth = 64;
thread_local int listDepth = 0;

class DepthGuard {
public:
    DepthGuard() { ++listDepth; }
    ~DepthGuard() { --listDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool TooDeep() const { return listDepth > kMaximumListDepth; }
};

} // namespace

// --- chunk ---

CAviChunk::CAviChunk(long long position, unsigned id, unsigned size)
    : CObject(id), position(position), id(id), size(size) {}

CAviChunk::CAviChunk(long long position, unsigned id, unsigned size, uint32_t typeId)
    : CObject(typeId), position(position), id(id), size(size) {}

CAviChunk::~CAviChunk() = default;

int CAviChunk::GetSize() {
    return HeaderSize;
}

long long CAviChunk::GetNextPosition() const {
    return position + HeaderSize + size + ((position + size) & 1);
}

int CAviChunk::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (size == 0) return 0;
    const int result = reader->Seek(GetNextPosition(), CStream::Begin);
    return result < 0 ? result : 0;
}

int CAviChunk::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    position = writer->GetPosition();
    int result = writer->WriteFour(id);
    if (result < 0) return result;
    result = writer->WriteInt32(static_cast<uint32_t>(GetSize()));
    return result < 0 ? result : 0;
}

// --- list ---

CAviList::CAviList(long long position, unsigned id, unsigned size, unsigned listType)
    : CAviChunk(position, id, size), listType(listType), chunks(new CList<CAviChunk>()) {}

CAviList::~CAviList() {
    chunks->Release();
}

CList<CAviChunk>* CAviList::GetChunks() const {
    return AddReference(chunks);
}

int CAviList::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    DepthGuard depth;
    if (depth.TooDeep()) {
        Console::SystemLog(1, "CAviList::Read: lists nested too deeply at %lld\n", position);
        return RESULT_FORMAT_ERROR;
    }
    const long long end = GetNextPosition();
    while (reader->GetPosition() < end) {
        const long long at = reader->GetPosition();
        uint32_t childId = 0;
        uint32_t childSize = 0;
        int result = reader->ReadFour(&childId);
        if (result >= 0) result = reader->ReadInt32(&childSize);
        if (result >= 0) result = ReadChild(reader, at, childId, childSize);
        if (result < 0) return result;
    }
    return 0;
}

int CAviList::ReadChild(CBinaryReader* reader, long long at, unsigned childId, unsigned childSize) {
    if (childId == FourCharCode("LIST")) return ReadNestedList(reader, at, childSize);
    RObject<CAviChunk> child(new CAviChunk(at, childId, childSize));
    return ReadAndKeep(reader, child);
}

int CAviList::ReadNestedList(CBinaryReader* reader, long long at, unsigned childSize) {
    uint32_t type = 0;
    int result = reader->ReadFour(&type);
    if (result < 0) return result;
    RObject<CAviList> child(new CAviList(at, FourCharCode("LIST"), childSize, type));
    return ReadAndKeep(reader, child);
}

int CAviList::ReadAndKeep(CBinaryReader* reader, CAviChunk* child) {
    const int result = child->Read(reader);
    if (result < 0) return result;
    return chunks->Add(child) < 0 ? RESULT_ERROR : 0;
}

// --- main header ---

CAviHeader::CAviHeader(long long position, unsigned size) : CAviChunk(position, FourCharCode("avih"), size) {}

CAviHeader::~CAviHeader() = default;

int CAviHeader::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t* fields[] = {
        &dwMicroSecPerFrame, &dwMaxBytesPerSec, &dwPaddingGranularity,  &dwFlags,      &dwTotalFrames,
        &dwInitialFrames,    &dwStreams,        &dwSuggestedBufferSize, &dwWidth,      &dwHeight,
        &dwReserved[0],      &dwReserved[1],    &dwReserved[2],         &dwReserved[3]};
    for (uint32_t* field : fields) {
        const int result = reader->ReadInt32(field);
        if (result < 0) return result;
    }
    const int result = reader->Seek(GetNextPosition(), CStream::Begin);
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
