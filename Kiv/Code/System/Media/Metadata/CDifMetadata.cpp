#include "Media/Metadata/CDifMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaProperties.h"
#include "Media/CMediaSample.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CMetadataElementList.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Video/VideoFormat.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Field1 = FourCharCode("c618");
constexpr uint32_t Field2 = FourCharCode("c628");

// Offsets in the first DIF sequence.
constexpr int SubcodeBlock = 80;
constexpr int SubcodeSyncBlock = 108;
constexpr int TimeCodePack = 110;
constexpr int FirstCaptionHeader = 408;
constexpr int LastCaptionHeader = 478;
constexpr int CaptionData = 474;

} // namespace

CDifMetadataElement::CDifMetadataElement(uint32_t typeId) : CMetadataElement(typeId) {}

int CDifMetadataElement::Attach(CMediaProperties*, CMediaSample*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CDifMetadataElement::Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata) {
    if (properties == nullptr || sample == nullptr || metadata == nullptr) return RESULT_ARGUMENT_NULL;
    switch (VideoFormat::GetCanonicalFormat(properties->GetFormat())) {
    case FourCharCode("dv  "):
    case FourCharCode("dv1 "):
    case FourCharCode("dv50"):
    case FourCharCode("dvh1"):
    case FourCharCode("dvp "):
        break;
    default:
        return RESULT_NOT_SUPPORTED;
    }
    if (!sample->HasDataReference()) return RESULT_ARGUMENT_NULL;
    RObject<CLockedDataReference> locked = sample->GetLockedDataReference();
    if (locked == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char* bytes = locked->GetData();
    const int length = locked->GetLength();
    RObject<CDifMetadataElement> timeCode;
    int result = CDifTimeCodeMetadata::Detach(properties, bytes, length, timeCode);
    if (result < 0) return result;
    if (timeCode != nullptr && (result = metadata->AddElement(timeCode.ObjectPointer())) < 0) return result;
    RObject<CDifMetadataElement> captions;
    if ((result = CDifC608Metadata::Detach(properties, bytes, length, captions)) < 0) return result;
    if (captions != nullptr && (result = metadata->AddElement(captions.ObjectPointer())) < 0) return result;
    return RESULT_OK;
}

// ---- time code

CDifTimeCodeMetadata::CDifTimeCodeMetadata() : CDifMetadataElement(TypeId) {}

CDifTimeCodeMetadata::~CDifTimeCodeMetadata() {
    ReleaseReference(timeCode);
}

CMetadataElement* CDifTimeCodeMetadata::GetElement() {
    return AddReference(timeCode);
}

int CDifTimeCodeMetadata::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CTimeCodeMetadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("ltc ")) return RESULT_NOT_IMPLEMENTED;
    AddReference(value);
    ReleaseReference(timeCode);
    timeCode = value;
    return RESULT_OK;
}

int CDifTimeCodeMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (timeCode != nullptr && timeCode->GetType() == typeId) out = AddReference(timeCode);
    return RESULT_OK;
}

int CDifTimeCodeMetadata::GetLength() {
    return timeCode != nullptr ? timeCode->GetLength() + 8 : 0;
}

int CDifTimeCodeMetadata::Read(CBinaryReader* reader, int) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    if (type != FourCharCode("ltc ")) return RESULT_NOT_SUPPORTED;
    RObject<CTimeCodeMetadata> value = new CTimeCodeMetadata(type);
    if ((result = CMetadataElementList::ReadBody(reader, length, value.ObjectPointer())) < 0) return result;
    return SetElement(value.ObjectPointer());
}

int CDifTimeCodeMetadata::Write(CBinaryWriter* writer) {
    return CMetadataElementList::WriteRecord(writer, timeCode);
}

int CDifTimeCodeMetadata::Detach(CMediaProperties*, const unsigned char* bytes, int length,
                                 RObject<CDifMetadataElement>& out) {
    if (bytes == nullptr || length < TimeCodePack + 5) return 1;
    const unsigned char* pack = bytes + TimeCodePack;
    if ((bytes[SubcodeBlock] & 0xE0) != 0x20) return 1;
    if ((bytes[SubcodeSyncBlock] & 0x0F) != 3) return 1;
    if (pack[0] != 0x13) return 1;
    const uint8_t frames = pack[1], seconds = pack[2], minutes = pack[3], hours = pack[4];
    if ((hours & 0x3C) > 0x23 || (minutes & 0x60) == 0x60 || (seconds & 0x60) == 0x60 ||
        (frames & 0x30) == 0x30)
        return 1;
    RObject<CTimeCodeMetadata> value = new CTimeCodeMetadata(FourCharCode("ltc "));
    int result = value->SetTimeCode(hours, minutes, seconds, frames);
    if (result < 0) return result;
    RObject<CDifTimeCodeMetadata> made = new CDifTimeCodeMetadata();
    if ((result = made->SetElement(value.ObjectPointer())) < 0) return result;
    out = RObject<CDifMetadataElement>(made.SafeAcquire());
    return 1;
}

// ---- captions

CDifC608Metadata::CDifC608Metadata() : CDifMetadataElement(TypeId) {}

CDifC608Metadata::~CDifC608Metadata() = default;

CList<CMetadataElement>* CDifC608Metadata::GetElements() {
    return pairs.Copy();
}

int CDifC608Metadata::AddElement(CMetadataElement* element) {
    if (element == nullptr || (element->GetType() != Field1 && element->GetType() != Field2))
        return RESULT_NOT_SUPPORTED;
    return pairs.Add(element);
}

bool CDifC608Metadata::RemoveElement(CMetadataElement* element) {
    return pairs.Remove(element);
}

int CDifC608Metadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (CMetadataElement* pair = pairs.First(typeId)) out = pair;
    return RESULT_OK;
}

int CDifC608Metadata::GetLength() {
    return pairs.GetLength();
}

int CDifC608Metadata::Read(CBinaryReader* reader, int count) {
    return pairs.Read(reader, count, [](uint32_t type) -> CMetadataElement* {
        return type == Field1 || type == Field2 ? new CC608Metadata(type) : nullptr;
    });
}

int CDifC608Metadata::Write(CBinaryWriter* writer) {
    return pairs.Write(writer);
}

int CDifC608Metadata::Detach(CMediaProperties*, const unsigned char* bytes, int length,
                             RObject<CDifMetadataElement>& out) {
    if (bytes == nullptr || length < LastCaptionHeader + 1) return 1;
    for (int at = FirstCaptionHeader; at <= LastCaptionHeader; at += 5) {
        if (bytes[at] != 0x65) continue;
        RObject<CDifC608Metadata> made = new CDifC608Metadata();
        RObject<CC608Metadata> first = new CC608Metadata(Field1);
        RObject<CC608Metadata> second = new CC608Metadata(Field2);
        int result = first->SetData(bytes[CaptionData], bytes[CaptionData + 1]);
        if (result >= 0) result = second->SetData(bytes[CaptionData + 2], bytes[CaptionData + 3]);
        if (result >= 0) result = made->AddElement(first.ObjectPointer());
        if (result >= 0) result = made->AddElement(second.ObjectPointer());
        if (result < 0) return result;
        out = RObject<CDifMetadataElement>(made.SafeAcquire());
    }
    return RESULT_OK;
}

// ---- ancillary packets

CDifAncMetadata::CDifAncMetadata() : CDifMetadataElement(TypeId) {}

CDifAncMetadata::~CDifAncMetadata() {
    ReleaseReference(ancillary);
}

CMetadataElement* CDifAncMetadata::GetElement() {
    return AddReference(ancillary);
}

int CDifAncMetadata::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CAncillaryMetadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("anc ")) return RESULT_NOT_IMPLEMENTED;
    AddReference(value);
    ReleaseReference(ancillary);
    ancillary = value;
    return RESULT_OK;
}

int CDifAncMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (ancillary != nullptr && ancillary->GetType() == typeId) out = AddReference(ancillary);
    return RESULT_OK;
}

int CDifAncMetadata::GetLength() {
    return ancillary != nullptr ? ancillary->GetLength() + 8 : 0;
}

int CDifAncMetadata::Read(CBinaryReader* reader, int) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    if (type != FourCharCode("anc ")) return RESULT_NOT_SUPPORTED;
    RObject<CAncillaryMetadata> value = new CAncillaryMetadata();
    if ((result = CMetadataElementList::ReadBody(reader, length, value.ObjectPointer())) < 0) return result;
    return SetElement(value.ObjectPointer());
}

int CDifAncMetadata::Write(CBinaryWriter* writer) {
    return CMetadataElementList::WriteRecord(writer, ancillary);
}

} // namespace Orvelle::Kiv
