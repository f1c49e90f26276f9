#include "Media/Mxf/CMxfRandomIndex.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <new>

namespace Orvelle::Kiv {

CMxfRandomIndex::CMxfRandomIndex() : CMxfGroup(kType, MXF_RANDOM_INDEX) {}

int CMxfRandomIndex::ReadFromEnd(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t total = stream->GetLength();
    if (total < 24) return RESULT_ERROR;
    int result = stream->Seek(total - 4, CStream::Begin);
    if (result < 0) return result;
    unsigned char tail[4] = {};
    result = MxfReadFully(stream, tail, 4);
    if (result < 0) return result;
    const int64_t overall = (int64_t{tail[0]} << 24) | (tail[1] << 16) | (tail[2] << 8) | tail[3];
    if (overall < 24 || overall > total) return RESULT_ERROR;
    result = stream->Seek(total - overall, CStream::Begin);
    if (result < 0) return result;
    position = stream->GetPosition();
    MxfUL found;
    result = found.Read(stream);
    if (result < 0) return result;
    if (!MXF_RANDOM_INDEX.Matches(found)) return RESULT_ERROR;
    // The length field must end the pack exactly where the stream ends.
    int size = 0;
    int64_t length = 0;
    result = ReadLength(stream, size, length);
    if (result < 0) return result;
    if (length != overall - 16 - size) return RESULT_ERROR;
    result = stream->Seek(-size, CStream::Current);
    if (result < 0) return result;
    return Read(stream);
}

int CMxfRandomIndex::AddPartition(CMxfPartition* partition) {
    if (partition == nullptr) return RESULT_ARGUMENT_NULL;
    try {
        entries.push_back({partition->GetBodyStream(), partition->GetThisPartition()});
    } catch (const std::bad_alloc&) {
        return RESULT_OUT_OF_MEMORY;
    }
    return RESULT_OK;
}

int64_t CMxfRandomIndex::GetOffset(int i) const {
    if (i < 0 || i >= GetPartitionCount()) return -1;
    return entries[static_cast<size_t>(i)].offset;
}

uint32_t CMxfRandomIndex::GetBodyStream(int i) const {
    if (i < 0 || i >= GetPartitionCount()) return 0;
    return entries[static_cast<size_t>(i)].bodySid;
}

int CMxfRandomIndex::ReadValue(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t n = reader->GetLength() - reader->GetPosition() - 4;
    if (n > 0 && n % 12 != 0) return RESULT_ERROR;
    // A value of 1 to 3 bytes cannot hold the overall length either.
    if (n < 0 && n > -4) return RESULT_ERROR;
    const int64_t count = n > 0 ? n / 12 : 0;
    for (int64_t i = 0; i < count; ++i) {
        PartitionEntry entry;
        int result = reader->ReadInt32(&entry.bodySid);
        if (result >= 0) result = reader->ReadInt64(&entry.offset);
        if (result < 0) return result;
        entries.push_back(entry);
    }
    Console::SystemLog(5, "CMxfRandomIndex::Read: %d partition entries\n", static_cast<int>(count));
    uint32_t overall = 0;
    return reader->ReadInt32(&overall);
}

int CMxfRandomIndex::WriteValue(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    for (const PartitionEntry& entry : entries) {
        int result = writer->WriteInt32(entry.bodySid);
        if (result >= 0) result = writer->WriteInt64(static_cast<uint64_t>(entry.offset));
        if (result < 0) return result;
    }
    return writer->WriteInt32(static_cast<uint32_t>(GetLength() + 20));
}

} // namespace Orvelle::Kiv
