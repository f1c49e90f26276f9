#include "Media/Mxf/CMxfObject.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "RObject.h"
#include "Console.h"
#include "Media/Mxf/CMxfAs03Framework.h"
#include "Media/Mxf/CMxfAs11CoreFramework.h"
#include "Media/Mxf/CMxfAs11UkDppFramework.h"
#include "Media/Mxf/CMxfAs12Framework.h"
#include "Media/Mxf/CMxfDarkObject.h"
#include "Media/Mxf/CMxfAvcSubDescriptor.h"
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericDataEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfJpeg2000PictureSubDescriptor.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <cstdint>
#include <cstring>

namespace Orvelle::Kiv {

CMxfObject::CMxfObject(uint32_t type) : CObject(type), key(MXF_ZERO_UL) {}

CMxfObject::CMxfObject(uint32_t type, const MxfUL& key) : CObject(type), key(key) {}

CMxfObject::~CMxfObject() = default;

int CMxfObject::GetLengthSize() {
    return 4;
}

int64_t CMxfObject::GetSize() {
    return 16 + GetLengthSize() + GetLength();
}

int CMxfObject::ReadKey(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    position = stream->GetPosition();
    return key.Read(stream);
}

int CMxfObject::WriteKey(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    position = stream->GetPosition();
    return key.Write(stream);
}

int CMxfObject::WriteLength(CStream* stream) {
    return WriteLength(stream, GetLengthSize(), GetLength());
}

bool CMxfObject::Equals(const MxfUL& pattern) {
    return pattern.Matches(key);
}

int CMxfObject::SetPosition(int64_t value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = value;
    return RESULT_OK;
}

int CMxfObject::GetLengthSize(int64_t value) {
    if (value < 128) return 1;
    int size = 2;
    for (uint64_t limit = 256; size < 9 && static_cast<uint64_t>(value) >= limit; limit <<= 8)
        ++size;
    return size;
}

namespace {

// The BER length field of value in exactly size bytes (checked by the caller).
void LayLength(unsigned char* field, int size, int64_t value) {
    if (size == 1) {
        field[0] = static_cast<unsigned char>(value);
        return;
    }
    field[0] = static_cast<unsigned char>(0x80 | (size - 1));
    for (int i = 1; i < size; ++i)
        field[i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * (size - 1 - i)));
}

bool LengthFits(int size, int64_t value) {
    return value >= 0 && size >= 1 && size <= 9 && size >= CMxfObject::GetLengthSize(value);
}

} // namespace

int CMxfObject::WriteLength(CStream* stream, int size, int64_t value) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (!LengthFits(size, value)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // The whole field in one write: a length goes before every item.
    unsigned char field[9];
    LayLength(field, size, value);
    const int result = stream->Write(field, size);
    return result < 0 ? result : RESULT_OK;
}

int CMxfObject::LayHeader(unsigned char* header, int size, int64_t value) const {
    if (!LengthFits(size, value)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    std::memcpy(header, key.GetBytes(), 16);
    LayLength(header + 16, size, value);
    return 16 + size;
}

int CMxfObject::ReadLength(CStream* stream, int& size, int64_t& value) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int first = stream->ReadByte();
    if (first < 0) return RESULT_END_OF_STREAM;
    if (first < 0x80) {
        size = 1;
        value = first;
        return size;
    }
    const int fieldSize = (first & 0x7F) + 1;
    if (fieldSize > 9) return RESULT_ERROR;
    uint64_t v = 0;
    for (int i = 1; i < fieldSize; ++i) {
        const int b = stream->ReadByte();
        if (b < 0) return RESULT_END_OF_STREAM;
        v = (v << 8) | static_cast<uint64_t>(b);
    }
    // An 8-byte length with its top bit set does not fit a file position:
    // it reads as negative, which every reader refuses as too large or short.
    size = fieldSize;
    value = static_cast<int64_t>(v);
    return size;
}

int CMxfObject::ReadLength(CStream* stream, int64_t& value) {
    int size = 0;
    return ReadLength(stream, size, value);
}

int CMxfObject::ReadKeyAndLength(CStream* stream, MxfUL& readKey, int& size, int64_t& value) {
    const int result = readKey.Read(stream);
    if (result < 0) return result;
    const int read = ReadLength(stream, size, value);
    return read < 0 ? read : RESULT_OK;
}

int CMxfObject::ReadKeyAndLength(CStream* stream, MxfUL& readKey, int64_t& value) {
    int size = 0;
    return ReadKeyAndLength(stream, readKey, size, value);
}

namespace {

// The header metadata sets. Their keys differ from the preface's only in
// byte 15 and hold no wildcard, so one comparison of the other bytes and a
// switch on byte 15 give what trying each key in turn would.
CMxfObject* CreateMetadataSet(const MxfUL& key) {
    const unsigned char* bytes = key.GetBytes();
    const unsigned char* preface = MXF_PREFACE_METADATA_SET.GetBytes();
    if (std::memcmp(bytes, preface, 14) != 0 || bytes[15] != preface[15]) return nullptr;
    switch (bytes[14]) {
    case 0x2F:
        return new CMxfPreface();
    case 0x30:
        return new CMxfIdentification();
    case 0x18:
        return new CMxfContentStorage();
    case 0x23:
        return new CMxfEssenceContainerData();
    case 0x36:
        return new CMxfMaterialPackage();
    case 0x37:
        return new CMxfSourcePackage();
    case 0x3B:
        return new CMxfTimelineTrack();
    case 0x39:
        return new CMxfEventTrack();
    case 0x3A:
        return new CMxfStaticTrack();
    case 0x0F:
        return new CMxfSequence();
    case 0x11:
        return new CMxfSourceClip();
    case 0x41:
        return new CMxfDescriptiveMetadataSegment();
    case 0x09:
        return new CMxfFiller();
    case 0x14:
        return new CMxfTimeCodeComponent();
    case 0x28:
        return new CMxfCdciPictureEssenceDescriptor();
    case 0x29:
        return new CMxfRgbaPictureEssenceDescriptor();
    case 0x51:
        return new CMxfMpegVideoEssenceDescriptor();
    case 0x6E:
        return new CMxfAvcSubDescriptor();
    case 0x5A:
        return new CMxfJpeg2000PictureSubDescriptor();
    case 0x42:
        return new CMxfGenericSoundEssenceDescriptor();
    case 0x47:
        return new CMxfAes3AudioEssenceDescriptor();
    case 0x48:
        return new CMxfWaveAudioEssenceDescriptor();
    case 0x5E:
        return new CMxfMpegAudioEssenceDescriptor();
    case 0x44:
        return new CMxfMultipleDescriptor();
    case 0x32:
        return new CMxfNetworkLocator();
    case 0x43:
        return new CMxfGenericDataEssenceDescriptor();
    case 0x5B:
        return new CMxfVbiDataEssenceDescriptor();
    case 0x5C:
        return new CMxfAncDataEssenceDescriptor();
    default:
        return nullptr;
    }
}

// The framework sets of the descriptive metadata schemes the library knows.
CMxfObject* CreateDescriptiveMetadataSet(const MxfUL& key) {
    if (key == DM_AS_11_CORE_FRAMEWORK) return new CMxfAs11CoreFramework();
    if (key == DM_AS_11_SEGMENTATION_FRAMEWORK) return new CMxfAs11SegmentationFramework();
    if (key == DM_AS_11_UKDPP_FRAMEWORK) return new CMxfAs11UkDppFramework();
    if (key == DM_AS_03_FRAMEWORK) return new CMxfAs03Framework();
    if (key == DM_AS_12_FRAMEWORK) return new CMxfAs12Framework();
    if (key == DM_AS_12_ADID_SLATE) return new CMxfAs12AdidSlate();
    return nullptr;
}

} // namespace

CMxfObject* CMxfObject::Create(const MxfUL& key) {
    if (MXF_ANY_FILL.Matches(key)) return new CMxfFill(key);
    // The primer before the partition pattern, whose open bytes match it too.
    if (MXF_PRIMER.Matches(key)) return new CMxfPrimer();
    if (MXF_ANY_PARTITION.Matches(key)) return new CMxfPartition(key);
    if (CMxfObject* set = CreateMetadataSet(key)) return set;
    if (CMxfObject* set = CreateDescriptiveMetadataSet(key)) return set;
    if (MXF_INDEX_TABLE_SEGMENT.Matches(key)) return new CMxfIndexTableSegment();
    return new CMxfDarkObject(key);
}

namespace {

// Whether a value of length bytes can still lie ahead in the stream; a
// stream of unknown length is given the benefit of the doubt.
bool FitsInStream(CStream* stream, int64_t length) {
    const int64_t total = stream->GetLength();
    const int64_t at = stream->GetPosition();
    return total < 0 || at < 0 || length <= total - at;
}

} // namespace

int MxfReadFully(CStream* stream, unsigned char* data, int count) {
    int got = 0;
    while (got < count) {
        const int result = stream->Read(data + got, count - got);
        if (result < 0) return result;
        if (result == 0) return RESULT_END_OF_STREAM;
        got += result;
    }
    return got;
}

int CMxfGroup::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t length = 0;
    int result = ReadLength(stream, length);
    if (result < 0) return result;
    if (length < 0 || length >= kMxfMaximumGroupLength) {
        Console::SystemLog(2, "CMxfGroup::Read: Invalid object size\n");
        return kMxfObjectTooLarge;
    }
    if (!FitsInStream(stream, length)) return RESULT_END_OF_STREAM;
    CByteArray* value = new CByteArray(static_cast<int>(length));
    result = MxfReadFully(stream, value->GetData(), static_cast<int>(length));
    if (result >= 0) result = ReadValue(value);
    value->Release();
    return result < 0 ? result : RESULT_OK;
}

int CMxfGroup::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t length = GetLength();
    if (length < 0 || length >= kMxfMaximumGroupLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // A small group (a content package's system item, most sets) is built
    // behind its key and length and goes out in one write, without memory of
    // its own; a larger one is built in an array of its own.
    constexpr int kLocalValue = 512;
    unsigned char local[kMaximumHeaderSize + kLocalValue];
    const int header = LayHeader(local, GetLengthSize(), length);
    if (header < 0) return header;
    position = stream->GetPosition();
    int result;
    if (length <= kLocalValue) {
        // The array only shows the local bytes for the write: it lives here too.
        CByteArray value(static_cast<int>(length), local + header, nullptr);
        result = WriteValue(&value);
        if (result >= 0) result = stream->Write(local, header + static_cast<int>(length));
    } else {
        RObject<CByteArray> value(new CByteArray(static_cast<int>(length)));
        result = WriteValue(value);
        if (result >= 0) result = stream->Write(local, header);
        if (result >= 0) result = stream->Write(value->GetData(), static_cast<int>(length));
    }
    return result < 0 ? result : RESULT_OK;
}

int CMxfGroup::ReadValue(CByteArray* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    CMemoryStream memory(value);
    CBinaryReader reader(&memory, CBinary::BigEndian);
    const int result = ReadValue(&reader);
    return result < 0 ? result : RESULT_OK;
}

int CMxfGroup::WriteValue(CByteArray* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    CMemoryStream memory(value);
    CBinaryWriter writer(&memory, CBinary::BigEndian);
    const int result = WriteValue(&writer);
    return result < 0 ? result : RESULT_OK;
}

CMxfFill::CMxfFill(const MxfUL& key) : CMxfObject(kType, key) {}

CMxfFill::CMxfFill(int64_t total) : CMxfObject(kType, MXF_FILL_V2), length(total - 20) {}

int CMxfFill::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t value = 0;
    const int result = ReadLength(stream, value);
    if (result < 0) return result;
    if (value < 0 || value >= kMxfMaximumFillLength) {
        Console::SystemLog(2, "CMxfFill::Read: Invalid object size\n");
        return kMxfObjectTooLarge;
    }
    length = value;
    const int sought = stream->Seek(length, CStream::Current);
    return sought < 0 ? sought : RESULT_OK;
}

int CMxfFill::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    // A short fill (the common one, up to the next grid boundary) goes out
    // with its key and length in one write.
    constexpr int kLocalFill = 256;
    unsigned char local[kMaximumHeaderSize + kLocalFill] = {};
    const int header = LayHeader(local, 4, length);
    if (header < 0) return header;
    position = stream->GetPosition();
    if (length <= kLocalFill) {
        const int result = stream->Write(local, header + static_cast<int>(length));
        return result < 0 ? result : RESULT_OK;
    }
    int result = stream->Write(local, header);
    if (result < 0) return result;
    if (length > INT32_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // Fill goes out of one block of zeros kept for it, a piece at a time.
    static const unsigned char zeros[4096] = {};
    for (int64_t left = length; left > 0;) {
        const int piece = static_cast<int>(left < int64_t{sizeof zeros} ? left : int64_t{sizeof zeros});
        result = stream->Write(zeros, piece);
        if (result < 0) return result;
        // A stream that takes less has taken what it could, as a single write would.
        if (result < piece) break;
        left -= piece;
    }
    return RESULT_OK;
}

CMxfDarkObject::CMxfDarkObject(const MxfUL& key) : CMxfObject(0, key) {}

CMxfDarkObject::~CMxfDarkObject() {
    if (value != nullptr) value->Release();
}

int64_t CMxfDarkObject::GetLength() {
    return value != nullptr ? value->GetLength() : 0;
}

CByteArray* CMxfDarkObject::GetValue() const {
    if (value != nullptr) value->AddRef();
    return value;
}

int CMxfDarkObject::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t length = 0;
    int result = ReadLength(stream, length);
    if (result < 0) return result;
    if (length < 0 || length >= kMxfMaximumGroupLength) {
        Console::SystemLog(2, "CMxfDarkObject::Read: Invalid object size\n");
        return kMxfObjectTooLarge;
    }
    const unsigned char* k = key.GetBytes();
    Console::SystemLog(5,
                       "CMxfDarkObject::Read: key: "
                       "%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x, "
                       "length: %lld\n",
                       k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12], k[13],
                       k[14], k[15], static_cast<long long>(length));
    if (value != nullptr) {
        value->Release();
        value = nullptr;
    }
    if (!FitsInStream(stream, length)) return RESULT_END_OF_STREAM;
    value = new CByteArray(static_cast<int>(length));
    result = MxfReadFully(stream, value->GetData(), static_cast<int>(length));
    return result < 0 ? result : RESULT_OK;
}

int CMxfDarkObject::Write(CStream* stream) {
    int result = WriteKey(stream);
    if (result < 0) return result;
    result = CMxfObject::WriteLength(stream, 4, GetLength());
    if (result < 0) return result;
    if (value == nullptr || value->GetLength() == 0) return RESULT_OK;
    result = stream->Write(value->GetData(), value->GetLength());
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
