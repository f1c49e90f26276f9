#include "Media/Gxf/CGxfMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CTimeCode.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CMetadataElementList.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

// The held element's record under the label given.
int WriteLabelled(CBinaryWriter* writer, uint32_t label, CMetadataElement* element) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (element == nullptr) return RESULT_OK;
    int result = writer->WriteFour(label);
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(element->GetLength()));
    if (result >= 0) result = element->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

// Ids are compared as the four bytes in file order.
int ExpectId(CBinaryReader* reader, const char (&id)[5]) {
    unsigned char bytes[4];
    const int result = reader->ReadBytes(bytes, 4);
    if (result < 0) return result;
    return std::equal(bytes, bytes + 4, id) ? RESULT_OK : RESULT_ERROR;
}

int ReadId(CBinaryReader* reader, uint32_t& id) {
    unsigned char bytes[4];
    const int result = reader->ReadBytes(bytes, 4);
    if (result < 0) return result;
    id = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    return RESULT_OK;
}

// Passes over count bytes that must be there.
int SkipHeld(CBinaryReader* reader, int64_t count) {
    const int64_t left = reader->GetLength() - reader->GetPosition();
    if (left >= 0 && count > left) return RESULT_END_OF_STREAM;
    const int result = reader->Skip(count);
    return result < 0 ? result : RESULT_OK;
}

int ReadLow(CBinaryReader* reader, uint8_t& value) {
    uint16_t word = 0;
    const int result = reader->ReadInt16(&word);
    value = static_cast<uint8_t>(word);
    return result < 0 ? result : RESULT_OK;
}

} // namespace

// ---- time code

CGxfTimeCodeMetadata::CGxfTimeCodeMetadata()
    : CMetadataElement(TypeId), element(new CTimeCodeMetadata(FourCharCode("ltc "))) {}

CGxfTimeCodeMetadata::CGxfTimeCodeMetadata(const CTimeCode& timeCode) : CGxfTimeCodeMetadata() {
    const uint8_t drop = timeCode.IsDropFrame() ? 0x40 : 0;
    element->SetTimeCode(CTimeCode::BinaryToDecimal(timeCode.GetHours()),
                         CTimeCode::BinaryToDecimal(timeCode.GetMinutes()),
                         CTimeCode::BinaryToDecimal(timeCode.GetSeconds()),
                         static_cast<uint8_t>(CTimeCode::BinaryToDecimal(timeCode.GetFrames()) | drop));
}

CGxfTimeCodeMetadata::~CGxfTimeCodeMetadata() = default;

int CGxfTimeCodeMetadata::Import(CBinaryReader* reader, bool secondField) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t b[8];
    const int result = reader->ReadBytes(b, 8);
    if (result < 0) return result;
    auto digits = [&b](int k) {
        return static_cast<uint8_t>((b[2 * k + 1] & 0x0F) << 4 | (b[2 * k] & 0x0F));
    };
    auto group = [&b](int k) { return static_cast<uint8_t>((b[2 * k + 1] & 0xF0) | b[2 * k] >> 4); };
    // The field mark is the caller's, not the codeword's.
    const uint8_t seconds = static_cast<uint8_t>((digits(1) & 0x7F) | (secondField ? 0x80 : 0));
    element->SetTimeCode(digits(3), digits(2), seconds, digits(0));
    const uint8_t groups[4] = {group(0), group(1), group(2), group(3)};
    element->SetUserGroupData(groups);
    return RESULT_OK;
}

CMetadataElement* CGxfTimeCodeMetadata::GetElement() {
    return static_cast<CMetadataElement*>(element.SafeAcquire());
}

int CGxfTimeCodeMetadata::Insert(CMetadataElement*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CGxfTimeCodeMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (element != nullptr && element->GetType() == typeId) out = element.SafeAcquire();
    return RESULT_OK;
}

int CGxfTimeCodeMetadata::GetLength() {
    return element != nullptr ? element->GetLength() + 8 : 0;
}

int CGxfTimeCodeMetadata::Read(CBinaryReader* reader, int count) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    RObject<CTimeCodeMetadata> made(new CTimeCodeMetadata(FourCharCode("ltc ")));
    element = made;
    return CMetadataElementList::ReadBody(reader, count - 8, made.ObjectPointer());
}

int CGxfTimeCodeMetadata::Write(CBinaryWriter* writer) {
    return WriteLabelled(writer, FourCharCode("ltc "), element);
}

// ---- ancillary data

CGxfAncillaryMetadata::CGxfAncillaryMetadata(int fieldCount)
    : CMetadataElement(TypeId), fieldCount(fieldCount > 0 ? static_cast<uint32_t>(fieldCount) : 0),
      ancillary(new CAncillaryMetadata()) {}

CGxfAncillaryMetadata::~CGxfAncillaryMetadata() = default;

int CGxfAncillaryMetadata::Import(CBinaryReader* reader) {
    for (unsigned n = 1; n <= fieldCount; ++n) {
        const int result = Import(reader, n);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CGxfAncillaryMetadata::Import(CBinaryReader* reader, unsigned fieldNumber) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t size = 0, number = 0;
    int result = ExpectId(reader, "finf");
    if (result >= 0) result = reader->ReadInt32(&size);
    if (result >= 0 && size != 4) result = RESULT_ERROR;
    if (result >= 0) result = reader->ReadInt32(&number);
    if (result >= 0 && number != 0 && number != fieldNumber) result = RESULT_ERROR;
    if (result >= 0) result = ExpectId(reader, "LIST");
    if (result >= 0) result = reader->ReadInt32(&size);
    if (result >= 0 && size != 4656 && size != 6320) result = RESULT_ERROR;
    if (result >= 0) result = ExpectId(reader, "anc ");
    uint32_t id = 0;
    if (result >= 0) result = ReadId(reader, id);
    while (result >= 0) {
        if ((result = reader->ReadInt32(&size)) < 0) break;
        if (id == FourCharCode("pad ")) return SkipHeld(reader, size);
        if (id != FourCharCode("pos ") || size != 12) return RESULT_ERROR;
        uint32_t line = 0, a = 0, b = 0;
        if ((result = reader->ReadInt32(&line)) < 0 || (result = reader->ReadInt32(&a)) < 0 ||
            (result = reader->ReadInt32(&b)) < 0 || (result = ReadId(reader, id)) < 0)
            break;
        const int code = (a == 0 ? 1 : 0) + (b == 0 ? 2 : 0);
        if (id == FourCharCode("vbi ")) {
            // A line of samples; nothing to take from it.
            if ((result = SkipHeld(reader, 720)) < 0) break;
        } else if (id == FourCharCode("pyld")) {
            uint8_t did = 0, sdid = 0, dc = 0;
            uint16_t checksum = 0;
            if ((result = reader->ReadInt32(&size)) < 0 || (result = ReadLow(reader, did)) < 0 ||
                (result = ReadLow(reader, sdid)) < 0 || (result = ReadLow(reader, dc)) < 0)
                break;
            RObject<CByteArray> data(new CByteArray(dc));
            for (int i = 0; i < dc && result >= 0; ++i)
                result = ReadLow(reader, data->GetData()[i]);
            if (result < 0 || (result = reader->ReadInt16(&checksum)) < 0) break;
            if (ancillary == nullptr) ancillary = new CAncillaryMetadata();
            result =
                ancillary->AddPacket(static_cast<int>(line & 0xFFFF), code, did, sdid, dc, data, checksum);
            if (result < 0) return result;
        } else {
            return RESULT_ERROR;
        }
        result = ReadId(reader, id);
    }
    return result;
}

void CGxfAncillaryMetadata::ClearPackets() {
    if (ancillary != nullptr) ancillary->ClearPackets();
}

CContainerDataReference* CGxfAncillaryMetadata::GetDataReference() const {
    return GetDataReference<CContainerDataReference>(FourCharCode("cdr "));
}

CMetadataElement* CGxfAncillaryMetadata::GetElement() {
    return static_cast<CMetadataElement*>(ancillary.SafeAcquire());
}

int CGxfAncillaryMetadata::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CAncillaryMetadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("anc ")) return RESULT_NOT_IMPLEMENTED;
    ancillary = RObject<CAncillaryMetadata>(AddReference(value));
    return RESULT_OK;
}

int CGxfAncillaryMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (ancillary == nullptr) return RESULT_OK;
    if (ancillary->GetType() == typeId) {
        out = ancillary.SafeAcquire();
        return RESULT_OK;
    }
    return ancillary->Extract(typeId, out);
}

int CGxfAncillaryMetadata::Decode(CMediaProperties*) {
    RObject<CBufferDataReference> reference(GetDataReference<CBufferDataReference>(FourCharCode("bdr ")));
    RObject<CByteArray> bytes(reference != nullptr ? reference->GetBuffer() : nullptr);
    if (bytes == nullptr) return RESULT_OK;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    CBinaryReader reader(stream, CBinary::LittleEndian);
    return Import(&reader);
}

int CGxfAncillaryMetadata::GetLength() {
    return ancillary != nullptr ? ancillary->GetLength() + 8 : 0;
}

int CGxfAncillaryMetadata::Read(CBinaryReader* reader, int count) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    RObject<CAncillaryMetadata> made(new CAncillaryMetadata());
    ancillary = made;
    return CMetadataElementList::ReadBody(reader, count - 8, made.ObjectPointer());
}

int CGxfAncillaryMetadata::Write(CBinaryWriter* writer) {
    return WriteLabelled(writer, FourCharCode("anc "), ancillary);
}

} // namespace Orvelle::Kiv
