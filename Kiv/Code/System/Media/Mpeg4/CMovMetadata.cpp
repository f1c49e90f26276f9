#include "Media/Mpeg4/CMovMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CCdpMetadata.h"
#include "Media/Metadata/CMetadataElementList.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Result.h"

#include <algorithm>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Field1 = FourCharCode("c618");
constexpr uint32_t Field2 = FourCharCode("c628");

struct TypeText {
    explicit TypeText(uint32_t type)
        : text{char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0} {}
    char text[5];
};

bool IsTimeCodeType(uint32_t type) {
    return type == FourCharCode("ltc ") || type == FourCharCode("vtc1") || type == FourCharCode("vtc2");
}

// Big-endian reads over the loaded bytes of a sample; a read past the end is
// the end of the stream and moves nothing.
class SampleBytes {
public:
    SampleBytes(const unsigned char* bytes, int length) : bytes(bytes), length(length) {}
    int Left() const { return length - position; }
    int Four(uint32_t& value) {
        if (Left() < 4) return RESULT_END_OF_STREAM;
        const unsigned char* at = bytes + position;
        value = static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
                static_cast<uint32_t>(at[2]) << 8 | at[3];
        position += 4;
        return RESULT_OK;
    }
    int Pair(uint8_t& a, uint8_t& b) {
        if (Left() < 2) return RESULT_END_OF_STREAM;
        a = bytes[position];
        b = bytes[position + 1];
        position += 2;
        return RESULT_OK;
    }
    int Skip(int64_t count) {
        if (count < 0 || count > Left()) return RESULT_END_OF_STREAM;
        position += static_cast<int>(count);
        return RESULT_OK;
    }
    const unsigned char* Here() const { return bytes + position; }

private:
    const unsigned char* bytes;
    int length;
    int position = 0;
};

RObject<CC608Metadata> NewField(uint32_t type, uint8_t a, uint8_t b) {
    RObject<CC608Metadata> field(new CC608Metadata(type));
    field->SetData(a, b);
    return field;
}

void PutFour(std::vector<unsigned char>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

} // namespace

// ---- shared

CMovMetadataElement::CMovMetadataElement(uint32_t typeId, int frameOffset)
    : CMetadataElement(typeId), frameOffset(frameOffset) {}

CMediaSampleDataReference* CMovMetadataElement::GetDataReference() const {
    CMediaSampleDataReference* reference = GetDataReferenceOfKind(FourCharCode("cdr "));
    return reference != nullptr ? reference : GetDataReferenceOfKind(FourCharCode("bdr "));
}

CByteArray* CMovMetadataElement::GetLoadedBytes(int& length) const {
    length = 0;
    RObject<CBufferDataReference> reference(GetDataReference<CBufferDataReference>(FourCharCode("bdr ")));
    if (reference == nullptr) return nullptr;
    CByteArray* bytes = reference->GetBuffer();
    if (bytes != nullptr) length = std::min(reference->GetLength(), bytes->GetLength());
    return bytes;
}

int CMovMetadataElement::SetLoadedBytes(const unsigned char* bytes, int length) {
    RObject<CByteArray> copy(new CByteArray(bytes, length));
    RObject<CBufferDataReference> reference(new CBufferDataReference(copy));
    return SetDataReference(reference);
}

// ---- 'movt'

CMovTimeCodeMetadata::CMovTimeCodeMetadata(int frameOffset, const CTimeCode& timeCode)
    : CMovMetadataElement(TypeId, frameOffset), timeCode(timeCode) {}

CMovTimeCodeMetadata::~CMovTimeCodeMetadata() = default;

CMetadataElement* CMovTimeCodeMetadata::GetElement() {
    return static_cast<CMetadataElement*>(element.SafeAcquire());
}

CList<CMetadataElement>* CMovTimeCodeMetadata::GetElements() {
    auto* list = new CList<CMetadataElement>();
    if (element != nullptr) list->Add(element.ObjectPointer());
    return list;
}

int CMovTimeCodeMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (element == nullptr) return RESULT_NULL_POINTER;
    if (element->GetType() == typeId) out = element.SafeAcquire();
    return RESULT_OK;
}

int CMovTimeCodeMetadata::Decode(CMediaProperties*) {
    int length = 0;
    RObject<CByteArray> bytes(GetLoadedBytes(length));
    if (bytes == nullptr || length == 0) return RESULT_OK;
    SampleBytes in(bytes->GetData(), length);
    uint32_t number = 0;
    const int result = in.Four(number);
    if (result < 0) return result;
    timeCode.FromFrames(GetFrameOffset() + static_cast<int>(number));
    RObject<CTimeCodeMetadata> made(new CTimeCodeMetadata(FourCharCode("ltc ")));
    made->SetTimeCode(timeCode);
    element = made;
    return RESULT_OK;
}

int CMovTimeCodeMetadata::GetLength() {
    return element != nullptr ? element->GetLength() + 8 : 0;
}

int CMovTimeCodeMetadata::Read(CBinaryReader* reader, int) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    element = nullptr;
    if (!IsTimeCodeType(type)) {
        Console::SystemLog(1, "CMovTimeCodeMetadata::Read: unsupported element type '%s'\n",
                           TypeText(type).text);
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CTimeCodeMetadata> made(new CTimeCodeMetadata(type));
    element = made;
    return CMetadataElementList::ReadBody(reader, length, made.ObjectPointer());
}

int CMovTimeCodeMetadata::Write(CBinaryWriter* writer) {
    return CMetadataElementList::WriteRecord(writer, element);
}

// ---- 'mov6'

CMovC608Metadata::CMovC608Metadata(int pairIndex) : CMovMetadataElement(TypeId, pairIndex) {}

CMovC608Metadata::~CMovC608Metadata() = default;

CList<CMetadataElement>* CMovC608Metadata::GetElements() {
    auto* list = new CList<CMetadataElement>();
    if (field1 != nullptr) list->Add(field1.ObjectPointer());
    if (field2 != nullptr) list->Add(field2.ObjectPointer());
    return list;
}

int CMovC608Metadata::AddElement(CMetadataElement* value) {
    auto* pair = dynamic_cast<CC608Metadata*>(value);
    if (pair == nullptr) return RESULT_NOT_SUPPORTED;
    if (pair->GetType() == Field2) {
        field2 = RObject<CC608Metadata>(AddReference(pair));
    } else if (pair->GetType() == Field1) {
        field1 = RObject<CC608Metadata>(AddReference(pair));
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

bool CMovC608Metadata::RemoveElement(CMetadataElement*) {
    return false;
}

int CMovC608Metadata::Insert(CMetadataElement* value) {
    const int result = AddElement(value);
    return result < 0 ? result : RESULT_OK;
}

int CMovC608Metadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (typeId == Field1) out = static_cast<CMetadataElement*>(field1.SafeAcquire());
    if (typeId == Field2) out = static_cast<CMetadataElement*>(field2.SafeAcquire());
    return RESULT_OK;
}

int CMovC608Metadata::Decode(CMediaProperties*) {
    int length = 0;
    RObject<CByteArray> bytes(GetLoadedBytes(length));
    if (bytes == nullptr || length == 0) return RESULT_OK;
    SampleBytes in(bytes->GetData(), length);
    const int64_t skipped = 2 * static_cast<int64_t>(std::max(GetPairIndex(), 0));
    const int64_t smallest = skipped + 10;
    int64_t left = length;
    int result = RESULT_OK;
    uint8_t a = 0, b = 0;
    // An atom list: each atom's payload holds one pair per frame of the sample.
    while (left >= smallest) {
        uint32_t size = 0, type = 0;
        if ((result = in.Four(size)) < 0) return result;
        if (size < smallest) break;
        if ((result = in.Four(type)) < 0) return result;
        left -= size;
        int64_t payload = static_cast<int64_t>(size) - 8;
        const bool first = type == FourCharCode("cdat") && field1 == nullptr;
        const bool second = type == FourCharCode("cdt2") && field2 == nullptr;
        if (first || second) {
            if ((result = in.Skip(skipped)) < 0 || (result = in.Pair(a, b)) < 0) return result;
            (first ? field1 : field2) = NewField(first ? Field1 : Field2, a, b);
            payload -= skipped + 2;
        }
        // What is left of a payload of two pairs is the frame's second field.
        if (payload == 2 && field2 == nullptr) {
            if ((result = in.Pair(a, b)) < 0) return result;
            field2 = NewField(Field2, a, b);
            payload -= 2;
        }
        if ((result = in.Skip(payload)) < 0) return result;
    }
    // Plain pairs: what is left is not an atom list.
    if (field1 == nullptr) {
        field1 = new CC608Metadata(Field1);
        if (in.Left() < 2) return RESULT_OK;
        if (skipped == 0) {
            if ((result = in.Pair(a, b)) < 0) return result;
            field1->SetData(a, b);
        }
    }
    if (in.Left() >= 2 && field2 == nullptr && skipped == 0) {
        if ((result = in.Pair(a, b)) < 0) return result;
        field2 = NewField(Field2, a, b);
    }
    return RESULT_OK;
}

int CMovC608Metadata::Encode(CMediaProperties*) {
    std::vector<unsigned char> sample;
    for (const auto& [field, atom] : {std::pair{field1.ObjectPointer(), FourCharCode("cdat")},
                                      std::pair{field2.ObjectPointer(), FourCharCode("cdt2")}}) {
        if (field == nullptr) continue;
        uint8_t a = 0, b = 0;
        field->GetData(a, b);
        PutFour(sample, 10);
        PutFour(sample, atom);
        sample.push_back(a);
        sample.push_back(b);
    }
    return SetLoadedBytes(sample.data(), static_cast<int>(sample.size()));
}

int CMovC608Metadata::GetLength() {
    int length = 0;
    if (field1 != nullptr) length += field1->GetLength() + 8;
    if (field2 != nullptr) length += field2->GetLength() + 8;
    return length;
}

int CMovC608Metadata::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    field1 = nullptr;
    field2 = nullptr;
    while (count > 0) {
        uint32_t type = 0;
        int32_t length = 0;
        int result = reader->ReadFour(&type);
        if (result < 0) return result;
        if (type != Field1 && type != Field2) return RESULT_NOT_SUPPORTED;
        if ((result = reader->ReadInt32(&length)) < 0) return result;
        RObject<CC608Metadata> field(new CC608Metadata(type));
        if ((result = CMetadataElementList::ReadBody(reader, length, field.ObjectPointer())) < 0)
            return result;
        (type == Field1 ? field1 : field2) = field;
        count -= length + 8;
    }
    return RESULT_OK;
}

int CMovC608Metadata::Write(CBinaryWriter* writer) {
    int result = CMetadataElementList::WriteRecord(writer, field1);
    if (result >= 0) result = CMetadataElementList::WriteRecord(writer, field2);
    return result < 0 ? result : RESULT_OK;
}

// ---- 'movc'

CMovCdpMetadata::CMovCdpMetadata() : CMovMetadataElement(TypeId, 0), packet(new CCdpMetadata()) {}

CMovCdpMetadata::CMovCdpMetadata(CCdpMetadata* held)
    : CMovMetadataElement(TypeId, 0), packet(AddReference(held)) {}

CMovCdpMetadata::~CMovCdpMetadata() = default;

int CMovCdpMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (packet == nullptr) return RESULT_NULL_POINTER;
    if (typeId == FourCharCode("cdp ")) {
        out = static_cast<CMetadataElement*>(packet.SafeAcquire());
        return RESULT_OK;
    }
    return packet->Extract(typeId, out);
}

int CMovCdpMetadata::Decode(CMediaProperties*) {
    int length = 0;
    RObject<CByteArray> bytes(GetLoadedBytes(length));
    if (bytes == nullptr || length == 0) return RESULT_OK;
    SampleBytes in(bytes->GetData(), length);
    uint32_t size = 0, type = 0;
    int result = in.Four(size);
    if (result >= 0) result = in.Four(type);
    if (result < 0) return result;
    if (type != FourCharCode("ccdp")) {
        Console::SystemLog(2, "CMovCdpMetadata::Decode: unexpected type\n");
        return RESULT_OK;
    }
    if (size < 8) return RESULT_FORMAT_ERROR;
    if (size - 8 > static_cast<uint32_t>(in.Left())) return RESULT_END_OF_STREAM;
    RObject<CByteArray> words(new CByteArray(in.Here(), static_cast<int>(size - 8)));
    RObject<CCdpMetadata> made(new CCdpMetadata());
    packet = made;
    result = made->SetUserDataWords(words);
    return result < 0 ? result : RESULT_OK;
}

int CMovCdpMetadata::Encode(CMediaProperties*) {
    if (packet == nullptr) return RESULT_NULL_POINTER;
    CByteArray* raw = nullptr;
    const int result = packet->GetUserDataWords(raw);
    RObject<CByteArray> words(raw);
    if (result < 0) return result;
    if (words == nullptr) return RESULT_NULL_POINTER;
    std::vector<unsigned char> sample;
    PutFour(sample, static_cast<uint32_t>(words->GetLength()) + 8);
    PutFour(sample, FourCharCode("ccdp"));
    sample.insert(sample.end(), words->GetData(), words->GetData() + words->GetLength());
    return SetLoadedBytes(sample.data(), static_cast<int>(sample.size()));
}

int CMovCdpMetadata::GetLength() {
    return packet != nullptr ? packet->GetLength() + 8 : 0;
}

int CMovCdpMetadata::Read(CBinaryReader* reader, int) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    if (type != FourCharCode("cdp ")) {
        Console::SystemLog(1, "CMovCdpMetadata::Read: unexpected type\n");
        return RESULT_ERROR;
    }
    RObject<CCdpMetadata> made(new CCdpMetadata());
    packet = made;
    return CMetadataElementList::ReadBody(reader, length, made.ObjectPointer());
}

int CMovCdpMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (packet == nullptr) return RESULT_OK;
    return CMetadataElementList::WriteRecord(writer, packet);
}

} // namespace Orvelle::Kiv
