#include "Media/Gxf/CGxfMedia.h"

#include "Media/Gxf/CGxfMetadata.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/ByteReads.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

// --- time code ---

CGxfTimeCodeMedia::CGxfTimeCodeMedia() : CObject(TypeId) {}

CGxfTimeCodeMedia::~CGxfTimeCodeMedia() {
    for (CGxfTimeCodeMetadata*& entry : entries)
        ReleaseReference(entry);
}

int CGxfTimeCodeMedia::Read(CByteArray* data) {
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(data));
    CBinaryReader reader(stream, CBinary::LittleEndian);
    for (int k = 0; k < EntryCount; k++) {
        auto* entry = new CGxfTimeCodeMetadata();
        ReleaseReference(entries[k]);
        entries[k] = entry;
        const int result = entry->Import(&reader, (k & 1) != 0);
        if (result < 0) return result;
    }
    unsigned char bitmap[64];
    const int result = reader.ReadBytes(bitmap, 64);
    if (result < 0) return result;
    for (int k = 0; k < EntryCount; k++) {
        if ((bitmap[k / 8] >> (k % 8) & 1) != 0) continue;
        ReleaseReference(entries[k]);
        entries[k] = nullptr;
    }
    return 0;
}

CGxfTimeCodeMetadata* CGxfTimeCodeMedia::GetNextElement(int& index, int step) {
    if (step < 1) step = 1;
    if (index < 0) return nullptr;
    while (index < EntryCount) {
        CGxfTimeCodeMetadata* entry = entries[index];
        index += step;
        if (entry != nullptr) return AddReference(entry);
    }
    return nullptr;
}

// --- ancillary data ---

namespace {

struct AncillaryFormat {
    int fieldLength;
    int fieldCount;
    int elementCount;
};

AncillaryFormat FormatOf(int index) {
    if (index < 0 || index > 20) return {0, 0, 0};
    if (index <= 1) return {4676, 2, 7};
    if (index <= 8) return {6340, 1, 10};
    if (index <= 13) return {6340, 2, 5};
    if (index == 14) return {6340, 1, 10};
    return {4676, 1, 14};
}

} // namespace

CGxfAncillaryMedia::CGxfAncillaryMedia() : CObject(TypeId) {}

CGxfAncillaryMedia::~CGxfAncillaryMedia() {
    Clear();
}

void CGxfAncillaryMedia::Clear() {
    for (CGxfAncillaryMetadata*& element : elements) {
        ReleaseReference(element);
        element = nullptr;
    }
}

int CGxfAncillaryMedia::GetFieldLength(int index) {
    return FormatOf(index).fieldLength;
}

int CGxfAncillaryMedia::GetFieldCount(int index) {
    return FormatOf(index).fieldCount;
}

int CGxfAncillaryMedia::GetElementCount(int index) {
    return FormatOf(index).elementCount;
}

int CGxfAncillaryMedia::GetFieldLength() const {
    return GetFieldLength(formatIndex);
}

int CGxfAncillaryMedia::GetFieldCount() const {
    return GetFieldCount(formatIndex);
}

int CGxfAncillaryMedia::GetElementCount() const {
    return GetElementCount(formatIndex);
}

int CGxfAncillaryMedia::Read(CByteArray* data) {
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    Clear();
    formatIndex = -1;
    RObject<CMemoryStream> stream(new CMemoryStream(data));
    CBinaryReader reader(stream, CBinary::LittleEndian);
    auto four = [&reader](uint32_t expected) {
        uint32_t value = 0;
        const int result = reader.ReadFour(&value);
        if (result < 0) return result;
        return value == expected ? 0 : RESULT_ERROR;
    };
    auto number = [&reader](uint32_t& value) {
        const int result = reader.ReadInt32(&value);
        return result < 0 ? result : 0;
    };
    uint32_t size = 0, descriptorSize = 0, version = 0, kind = 0, fieldLength = 0, unit = 0, index = 0,
             listSize = 0;
    int result = four(FourCharCode("RIFF"));
    if (result < 0) return result;
    if ((result = number(size)) < 0) return result;
    if (size != 0xFFF8) return RESULT_ERROR;
    if ((result = four(FourCharCode("rcrd"))) < 0) return result;
    if ((result = four(FourCharCode("desc"))) < 0) return result;
    if ((result = number(descriptorSize)) < 0) return result;
    if (descriptorSize != 20) return RESULT_ERROR;
    if ((result = number(version)) < 0) return result;
    if (version != 2) return RESULT_ERROR;
    if ((result = number(kind)) < 0) return result;
    if (kind != 10 && kind != 14) return RESULT_ERROR;
    if ((result = number(fieldLength)) < 0) return result;
    if ((result = number(unit)) < 0) return result;
    if (unit != 0x10000) return RESULT_ERROR;
    if ((result = number(index)) < 0) return result;
    if (index > 20) return RESULT_ERROR;
    if (static_cast<int>(fieldLength) != GetFieldLength(static_cast<int>(index))) return RESULT_ERROR;
    if ((result = four(FourCharCode("LIST"))) < 0) return result;
    if ((result = number(listSize)) < 0) return result;
    if (listSize != 0xFFD0 && listSize != 0xFFD8) return RESULT_ERROR;
    if ((result = four(FourCharCode("fld "))) < 0) return result;
    formatIndex = static_cast<int32_t>(index);
    // Each frame's records take their format's share of the packet, whatever
    // they hold; importing stops at the first record that does not parse.
    bool importing = true;
    for (int i = 0; i < GetElementCount(); i++) {
        auto* element = new CGxfAncillaryMetadata(GetFieldCount());
        elements[i] = element;
        CByteArray* raw = nullptr;
        result = ByteReads::ReadNewArray(&reader, GetFieldCount() * GetFieldLength(), raw);
        RObject<CByteArray> records(raw);
        if (result < 0) return result;
        if (!importing) continue;
        RObject<CMemoryStream> slice(new CMemoryStream(records));
        CBinaryReader fields(slice, CBinary::LittleEndian);
        importing = element->Import(&fields) >= 0;
    }
    return 0;
}

CGxfAncillaryMetadata* CGxfAncillaryMedia::GetElement(int index) const {
    if (index < 0 || index >= GetElementCount()) return nullptr;
    return AddReference(elements[index]);
}

CGxfAncillaryMetadata* CGxfAncillaryMedia::GetNextElement(int& index) {
    if (index < 0 || index >= GetElementCount()) return nullptr;
    return AddReference(elements[index++]);
}

} // namespace Orvelle::Kiv
