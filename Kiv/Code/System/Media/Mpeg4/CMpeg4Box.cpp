#include "Media/Mpeg4/CMpeg4Box.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kUuid = FourCharCode("uuid");

} // namespace

CMpeg4Box::CMpeg4Box(uint32_t type) : CObject(type), position(-1), size(0), boxType(type) {}

CMpeg4Box::CMpeg4Box(int64_t position, uint32_t size, uint32_t type)
    : CObject(type), position(position), size(size), boxType(type) {}

CMpeg4Box::~CMpeg4Box() = default;

bool CMpeg4Box::IsType(uint32_t type) {
    return type == boxType;
}

uint32_t CMpeg4Box::GetSize() {
    return boxType == kUuid ? 24 : 8;
}

uint64_t CMpeg4Box::GetExtendedSize() {
    return boxType == kUuid ? 32 : 16;
}

_Guid CMpeg4Box::GetExtendedType() {
    return extendedType;
}

int CMpeg4Box::HeaderSize(uint32_t type, uint32_t sizeField) {
    if (sizeField == 0) return 8;
    return 8 + (sizeField == 1 ? 8 : 0) + (type == kUuid ? 16 : 0);
}

int64_t CMpeg4Box::GetNextPosition() const {
    if (size == 1) return position + static_cast<int64_t>(largeSize);
    if (size != 0) return position + size;
    return position + 8;
}

int CMpeg4Box::Read(CBinaryReader* reader) {
    if (size == 0) return 0;
    int result = 0;
    if (size == 1) {
        result = reader->ReadInt64(&largeSize);
        if (result < 0) return result;
        // A 64-bit size shorter than its own header, or one that would carry
        // the extent past what a signed position holds, cannot be walked.
        if (largeSize < static_cast<uint64_t>(HeaderSize(boxType, 1)) ||
            largeSize >
                static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - std::max<int64_t>(position, 0))) {
            Console::SystemLog(1, "CMpeg4Box::Read: bad 64-bit size %llu\n",
                               static_cast<unsigned long long>(largeSize));
            return RESULT_ERROR;
        }
    } else if (size < 8) {
        Console::SystemLog(1, "CMpeg4Box::Read: bad size %u\n", size);
        return RESULT_ERROR;
    }
    if (boxType == kUuid) result = reader->ReadGuid(&extendedType);
    return result;
}

int CMpeg4Box::Write(CBinaryWriter* writer) {
    position = writer->GetPosition();
    size = GetSize();
    int result = writer->WriteInt32(size);
    if (result < 0) return result;
    result = writer->WriteFour(boxType);
    if (result < 0) return result;
    if (size == 1) {
        largeSize = GetExtendedSize();
        result = writer->WriteInt64(largeSize);
        if (result < 0) return result;
    }
    if (boxType == kUuid) {
        extendedType = GetExtendedType();
        result = writer->WriteGuid(extendedType);
    }
    return result;
}

int CMpeg4Box::ReadChildHeader(CBinaryReader* reader, int64_t* childPosition, uint32_t* childSize,
                               uint32_t* type) {
    *childPosition = reader->GetPosition();
    int result = reader->ReadInt32(childSize);
    if (result < 0) return result;
    return reader->ReadFour(type);
}

int64_t CMpeg4Box::GetRemaining(CBinaryReader* reader) const {
    int64_t here = reader->GetPosition();
    int64_t remaining = GetNextPosition() - here;
    int64_t length = reader->GetLength();
    if (length >= 0 && remaining > length - here) remaining = std::max<int64_t>(length - here, 0);
    return remaining;
}

int CMpeg4Box::CheckEnd(CBinaryReader* reader, const char* name, int level) const {
    int64_t difference = reader->GetPosition() - GetNextPosition();
    if (difference == 0) return 0;
    Console::SystemLog(level, "%s::Read: out of sync by %lld bytes\n", name,
                       static_cast<long long>(difference));
    return RESULT_ERROR;
}

// --- full box ---

CMpeg4FullBox::CMpeg4FullBox(uint32_t type, uint8_t version, uint32_t flags)
    : CMpeg4Box(type), version(version), flags(flags & 0xFFFFFF) {}

CMpeg4FullBox::CMpeg4FullBox(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

uint32_t CMpeg4FullBox::GetSize() {
    return CMpeg4Box::GetSize() + 4;
}

uint64_t CMpeg4FullBox::GetExtendedSize() {
    return CMpeg4Box::GetExtendedSize() + 4;
}

int CMpeg4FullBox::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    uint32_t word = 0;
    result = reader->ReadInt32(&word);
    if (result < 0) return result;
    version = static_cast<uint8_t>(word >> 24);
    flags = word & 0xFFFFFF;
    return result;
}

int CMpeg4FullBox::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    return writer->WriteInt32(static_cast<uint32_t>(version) << 24 | flags);
}

// --- skip ---

CMpeg4SkipBox::CMpeg4SkipBox(uint64_t byteCount) : CMpeg4SkipBox(byteCount, FourCharCode("skip")) {}

CMpeg4SkipBox::CMpeg4SkipBox(uint64_t byteCount, uint32_t type) : CMpeg4Box(type) {
    if (byteCount < (uint64_t{1} << 32)) {
        size = static_cast<uint32_t>(byteCount);
    } else {
        size = 1;
        largeSize = byteCount;
    }
}

CMpeg4SkipBox::CMpeg4SkipBox(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

uint32_t CMpeg4SkipBox::GetSize() {
    return size;
}

uint64_t CMpeg4SkipBox::GetExtendedSize() {
    return size == 1 ? largeSize : size;
}

int CMpeg4SkipBox::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4SkipBox::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    static const unsigned char zeros[512] = {};
    int64_t end = position + static_cast<int64_t>(size == 1 ? largeSize : size);
    int64_t here = writer->GetPosition();
    while (here < end) {
        int piece = static_cast<int>(std::min<int64_t>(end - here, sizeof zeros));
        result = writer->WriteBytes(zeros, piece);
        if (result < 0) return result;
        here += piece;
    }
    return result;
}

int CMpeg4SkipBox::Skip(int64_t position, uint32_t size, uint32_t type, CBinaryReader* reader) {
    CMpeg4SkipBox* box = new CMpeg4SkipBox(position, size, type);
    int result = box->Read(reader);
    box->Release();
    return result;
}

// --- file type ---

CMpeg4FileType::CMpeg4FileType() : CMpeg4Box(FourCharCode("ftyp")), brand(FourCharCode("isom")) {}

CMpeg4FileType::CMpeg4FileType(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("ftyp")), brand(0) {}

uint32_t CMpeg4FileType::GetSize() {
    return CMpeg4Box::GetSize() + 8 + 4 * static_cast<uint32_t>(brandCount);
}

uint32_t CMpeg4FileType::GetCompatibleBrand(int index) const {
    return index >= 0 && index < brandCount ? brands[index] : 0;
}

int CMpeg4FileType::AddCompatibleBrand(uint32_t value) {
    if (brandCount >= MaxBrands) return RESULT_ARRAY_FULL;
    brands[brandCount++] = value;
    return 0;
}

int CMpeg4FileType::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    if ((result = reader->ReadFour(&brand)) < 0) return result;
    if ((result = reader->ReadInt32(&minorVersion)) < 0) return result;
    int64_t remaining = GetNextPosition() - reader->GetPosition();
    int64_t count = remaining > 0 ? remaining / 4 : 0;
    brandCount = 0;
    for (int64_t i = 0; i < std::min<int64_t>(count, MaxBrands); i++) {
        if ((result = reader->ReadFour(&brands[brandCount])) < 0) return result;
        brandCount++;
    }
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4FileType::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteFour(brand)) < 0) return result;
    if ((result = writer->WriteInt32(minorVersion)) < 0) return result;
    for (int i = 0; i < brandCount; i++) {
        if ((result = writer->WriteFour(brands[i])) < 0) return result;
    }
    return result;
}

// --- media data ---

CMpeg4MediaData::CMpeg4MediaData() : CMpeg4Box(FourCharCode("mdat")) {}

CMpeg4MediaData::CMpeg4MediaData(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("mdat")) {}

uint32_t CMpeg4MediaData::GetSize() {
    return size;
}

uint64_t CMpeg4MediaData::GetExtendedSize() {
    return size == 1 ? largeSize : size;
}

void CMpeg4MediaData::SetSize(uint64_t bytes) {
    if (bytes < (uint64_t{1} << 32)) {
        size = static_cast<uint32_t>(bytes);
    } else {
        size = 1;
        largeSize = bytes;
    }
}

// --- opaque ---

CMpeg4OpaqueBox::CMpeg4OpaqueBox(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

CMpeg4OpaqueBox::CMpeg4OpaqueBox(uint32_t type, const unsigned char* bytes, int length) : CMpeg4Box(type) {
    if (bytes != nullptr && length > 0) {
        payload = new unsigned char[static_cast<size_t>(length)];
        memcpy(payload, bytes, static_cast<size_t>(length));
        payloadLength = length;
    }
}

CMpeg4OpaqueBox::~CMpeg4OpaqueBox() {
    delete[] payload;
}

uint32_t CMpeg4OpaqueBox::GetSize() {
    uint64_t total = GetExtendedSize();
    return total < (uint64_t{1} << 32) && size != 1 ? static_cast<uint32_t>(total) : 1;
}

uint64_t CMpeg4OpaqueBox::GetExtendedSize() {
    return (size == 1 ? 16 : 8) + (GetBoxType() == FourCharCode("uuid") ? 16 : 0) +
           static_cast<uint64_t>(payloadLength);
}

int CMpeg4OpaqueBox::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0 || size == 0) return result;
    int64_t rest = GetRemaining(reader);
    if (rest <= 0) return result;
    if (rest > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    delete[] payload;
    payloadLength = 0;
    payload = new unsigned char[static_cast<size_t>(rest)];
    if ((result = reader->ReadBytes(payload, static_cast<int>(rest))) < 0) return result;
    payloadLength = static_cast<int>(rest);
    return result;
}

int CMpeg4OpaqueBox::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0 || payloadLength == 0) return result;
    return writer->WriteBytes(payload, payloadLength);
}

} // namespace Orvelle::Kiv
