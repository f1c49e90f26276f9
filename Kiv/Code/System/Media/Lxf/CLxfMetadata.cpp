#include "Media/Lxf/CLxfMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CMetadataElementList.h"
#include "Media/CTimeCode.h"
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

} // namespace

CLxfTimeCodeMetadata::CLxfTimeCodeMetadata(const CTimeCode& timeCode)
    : CMetadataElement(TypeId), element(new CTimeCodeMetadata(FourCharCode("ltc "))) {
    const uint8_t drop = timeCode.IsDropFrame() ? 0x40 : 0;
    element->SetTimeCode(CTimeCode::BinaryToDecimal(timeCode.GetHours()),
                         CTimeCode::BinaryToDecimal(timeCode.GetMinutes()),
                         CTimeCode::BinaryToDecimal(timeCode.GetSeconds()),
                         static_cast<uint8_t>(CTimeCode::BinaryToDecimal(timeCode.GetFrames()) | drop));
}

CLxfTimeCodeMetadata::~CLxfTimeCodeMetadata() = default;

CMetadataElement* CLxfTimeCodeMetadata::GetElement() {
    return static_cast<CMetadataElement*>(element.SafeAcquire());
}

int CLxfTimeCodeMetadata::SetElement(CMetadataElement* value) {
    auto* code = dynamic_cast<CTimeCodeMetadata*>(value);
    if (code == nullptr) return RESULT_NOT_IMPLEMENTED;
    const uint32_t type = code->GetType();
    if (type != FourCharCode("ltc ") && type != FourCharCode("vtc1") && type != FourCharCode("vtc2"))
        return RESULT_NOT_IMPLEMENTED;
    element = RObject<CTimeCodeMetadata>(AddReference(code));
    return RESULT_OK;
}

int CLxfTimeCodeMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (element != nullptr && element->GetType() == typeId) out = element.SafeAcquire();
    return RESULT_OK;
}

int CLxfTimeCodeMetadata::GetLength() {
    return element != nullptr ? element->GetLength() + 8 : 0;
}

int CLxfTimeCodeMetadata::Read(CBinaryReader* reader, int count) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    RObject<CTimeCodeMetadata> made(new CTimeCodeMetadata(FourCharCode("ltc ")));
    element = made;
    return CMetadataElementList::ReadBody(reader, count - 8, made.ObjectPointer());
}

int CLxfTimeCodeMetadata::Write(CBinaryWriter* writer) {
    return WriteLabelled(writer, FourCharCode("ltc "), element);
}

CLxfAncillaryMetadata::CLxfAncillaryMetadata()
    : CMetadataElement(TypeId), ancillary(new CAncillaryMetadata()) {}

CLxfAncillaryMetadata::~CLxfAncillaryMetadata() = default;

CContainerDataReference* CLxfAncillaryMetadata::GetDataReference() const {
    return GetDataReference<CContainerDataReference>(FourCharCode("cdr "));
}

CMetadataElement* CLxfAncillaryMetadata::GetElement() {
    return static_cast<CMetadataElement*>(ancillary.SafeAcquire());
}

int CLxfAncillaryMetadata::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CAncillaryMetadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("anc ")) return RESULT_NOT_IMPLEMENTED;
    ancillary = RObject<CAncillaryMetadata>(AddReference(value));
    return 0;
}

int CLxfAncillaryMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (ancillary == nullptr) return 0;
    if (ancillary->GetType() == typeId) {
        out = ancillary.SafeAcquire();
        return 0;
    }
    return ancillary->Extract(typeId, out);
}

int CLxfAncillaryMetadata::Decode(CMediaProperties* properties) {
    if (properties == nullptr || !properties->IsType(FourCharCode("vide"))) return RESULT_TYPE_MISMATCH;
    auto* video = dynamic_cast<CVideoProperties*>(properties);
    if (video == nullptr) return RESULT_TYPE_MISMATCH;
    RObject<CBufferDataReference> buffer(
        CMetadataElement::GetDataReference<CBufferDataReference>(FourCharCode("bdr ")));
    if (buffer == nullptr) return 0;
    RObject<CLockedDataReference> locked(new CLockedDataReference(buffer));
    if (locked->GetData() == nullptr) return 0;
    return DecodeArea(locked->GetData(), locked->GetLength(), video->GetWidth(), video->GetHeight(),
                      ancillary);
}

int CLxfAncillaryMetadata::DecodeArea(const unsigned char* area, int length, int width, int height,
                                      CAncillaryMetadata* element) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    element->ClearPackets();
    if (area == nullptr || length < 2) return 0;
    const int tableLength = area[0];
    const int lines = area[1];
    int fieldOffset = 0;
    switch (height) {
    case 480:
    case 486:
    case 512:
        fieldOffset = 263;
        break;
    case 576:
    case 608:
        fieldOffset = 313;
        break;
    case 720:
        fieldOffset = 375;
        break;
    case 1080:
        fieldOffset = 563;
        break;
    default:
        fieldOffset = (height + 1) / 2;
        break;
    }
    if (width <= 0) return 0;
    // The line table and the fill before the first segment may claim more than the area holds.
    int64_t segment = (tableLength + 9) & ~7;
    for (int i = 0; i < lines && segment < length; ++i, segment += width) {
        if (2 + i >= length) break;
        const uint8_t lineByte = area[2 + i];
        const int line = (lineByte & 0x7F) + ((lineByte & 0x80) != 0 ? fieldOffset : 0);
        const int64_t end = std::min<int64_t>(segment + width, length);
        int64_t at = segment;
        while (at + 6 <= end) {
            if (area[at] != 0x00 || area[at + 1] != 0xFF || area[at + 2] != 0xFF) {
                ++at;
                continue;
            }
            const uint8_t did = area[at + 3], sdid = area[at + 4], dc = area[at + 5];
            // A packet whose count runs past the segment is not taken.
            if (at + 6 + dc > end) break;
            RObject<CByteArray> user(new CByteArray(area + at + 6, dc));
            const int result = element->AddPacket(line, 0, did, sdid, dc, user, 0);
            if (result < 0) return result;
            at += dc + 7;
        }
    }
    return 0;
}

int CLxfAncillaryMetadata::GetLength() {
    return ancillary != nullptr ? ancillary->GetLength() + 8 : 0;
}

int CLxfAncillaryMetadata::Read(CBinaryReader* reader, int count) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    RObject<CAncillaryMetadata> made(new CAncillaryMetadata());
    ancillary = made;
    return CMetadataElementList::ReadBody(reader, count - 8, made.ObjectPointer());
}

int CLxfAncillaryMetadata::Write(CBinaryWriter* writer) {
    return WriteLabelled(writer, FourCharCode("anc "), ancillary);
}

} // namespace Orvelle::Kiv
