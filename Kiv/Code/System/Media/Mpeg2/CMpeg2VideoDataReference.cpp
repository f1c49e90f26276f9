#include "Media/Mpeg2/CMpeg2VideoDataReference.h"

#include "Media/CBufferDataReference.h"
#include "CByteArray.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

CMpeg2VideoDataReference::CMpeg2VideoDataReference(CMpeg2VideoAccessUnit* unit)
    : CMpeg2VideoDataReference(TypeId, unit) {}

CMpeg2VideoDataReference::CMpeg2VideoDataReference(uint32_t typeId, CMpeg2VideoAccessUnit* unit)
    : CAccessUnitDataReference(typeId), unit(AddReference(unit)) {}

CMpeg2VideoDataReference::~CMpeg2VideoDataReference() {
    ReleaseReference(unit);
}

namespace {

// The key of a D-10 picture element and of a KLV fill item.
constexpr unsigned char kD10PictureKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                              0x0D, 0x01, 0x03, 0x01, 0x05, 0x01, 0x01, 0x00};
constexpr unsigned char kFillKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                                        0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

// The frame size of a D-10 format; 0 for another format.
int D10FrameSize(uint32_t format) {
    switch (format) {
    case FourCharCode("mx3n"): return 125125;
    case FourCharCode("mx3p"): return 150000;
    case FourCharCode("mx4n"): return 166833;
    case FourCharCode("mx4p"): return 200000;
    case FourCharCode("mx5n"): return 208541;
    case FourCharCode("mx5p"): return 250000;
    default: return 0;
    }
}

// Key and 4-byte BER length (0x83 and three bytes) at out.
void WriteKeyAndLength(unsigned char* out, const unsigned char (&key)[16], int length) {
    std::memcpy(out, key, 16);
    out[16] = 0x83;
    out[17] = static_cast<unsigned char>(length >> 16);
    out[18] = static_cast<unsigned char>(length >> 8);
    out[19] = static_cast<unsigned char>(length);
}

// A BER length at data (available bytes): its value and how many bytes it
// took; RESULT_END_OF_STREAM when cut short, RESULT_FORMAT_ERROR for a
// length that no picture has.
int ReadBerLength(const unsigned char* data, int available, int64_t& value, int& size) {
    if (available < 1) return RESULT_END_OF_STREAM;
    if (data[0] < 0x80) {
        value = data[0];
        size = 1;
        return RESULT_OK;
    }
    const int count = data[0] & 0x7F;
    if (count == 0 || count > 8) return RESULT_FORMAT_ERROR;
    if (available < 1 + count) return RESULT_END_OF_STREAM;
    uint64_t read = 0;
    for (int i = 1; i <= count; i++)
        read = read << 8 | data[i];
    if (read > 0x7FFFFFFF) return RESULT_FORMAT_ERROR;
    value = static_cast<int64_t>(read);
    size = 1 + count;
    return RESULT_OK;
}

} // namespace

int CMpeg2VideoDataReference::Create(CByteArray* bytes, int length, CMpeg2VideoDataReference*& out) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->length) length = bytes->length;
    const unsigned char* data = bytes->GetData();
    int offset = 0;
    if (length >= 16 && std::memcmp(data, kD10PictureKey, 16) == 0) {
        // A D-10 picture element: the value is the picture, the fill behind it is not.
        int64_t value = 0;
        int size = 0;
        const int read = ReadBerLength(data + 16, length - 16, value, size);
        if (read < 0) return read;
        offset = 16 + size;
        if (value > length - offset) return RESULT_END_OF_STREAM;
        length = static_cast<int>(value);
    }
    RObject<CMpeg2VideoAccessUnit> parsed = new CMpeg2VideoAccessUnit();
    const int result = parsed->Read(data + offset, length, false);
    if (result < 0) return result;
    out = new CMpeg2VideoDataReference(parsed.ObjectPointer());
    return RESULT_OK;
}

int CMpeg2VideoDataReference::ToDataReference(uint32_t format, CMemoryDataReference*& out) const {
    const int frame = D10FrameSize(format);
    if (frame == 0) return RESULT_NOT_SUPPORTED;
    if (unit == nullptr) return RESULT_NULL_POINTER;
    const int total = frame + 40;
    const int size = (total & ~511) + 512;
    const int picture = unit->GetWrittenLength();
    if (picture > size - 20) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes = new CByteArray(size);
    unsigned char* at = bytes->GetData();
    std::memset(at, 0, static_cast<size_t>(size));
    WriteKeyAndLength(at, kD10PictureKey, picture);
    unit->Write(at + 20);
    // The fill's value is the zeros already there; without room for its
    // key and length the bytes after the picture stay zero.
    const int fill = size - picture - 40;
    if (fill >= 0) WriteKeyAndLength(at + 20 + picture, kFillKey, fill);
    out = new CBufferDataReference(bytes.ObjectPointer());
    return RESULT_OK;
}

bool CMpeg2VideoDataReference::IsType(uint32_t type) {
    return type == TypeId || CAccessUnitDataReference::IsType(type);
}

CMpeg2VideoAccessUnit* CMpeg2VideoDataReference::GetAccessUnit() const {
    return AddReference(unit);
}

int CMpeg2VideoDataReference::Lock() {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    const int locked = CAccessUnitDataReference::Lock();
    if (locked < 0) return locked;
    RObject<CByteArray> bytes = new CByteArray(unit->GetWrittenLength());
    unit->Write(bytes->GetData());
    SetAssembled(bytes.ObjectPointer());
    return RESULT_OK;
}

int CMpeg2VideoDataReference::GetLength() const {
    if (IsLocked() && GetData() != nullptr) return CAccessUnitDataReference::GetLength();
    return unit != nullptr ? unit->GetWrittenLength() : 0;
}

CMpeg1VideoDataReference::CMpeg1VideoDataReference(CMpeg2VideoAccessUnit* unit)
    : CMpeg2VideoDataReference(TypeId, unit) {}

bool CMpeg1VideoDataReference::IsType(uint32_t type) {
    // An MPEG-1 picture is not taken for an MPEG-2 one.
    return type == TypeId || CAccessUnitDataReference::IsType(type);
}

} // namespace Orvelle::Kiv
