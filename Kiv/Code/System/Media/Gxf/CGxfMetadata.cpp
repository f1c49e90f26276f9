#include "Media/Gxf/CGxfMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/CContainerDataReference.h"
#include "Media/CTimeCode.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CGxfTimeCodeMetadata::CGxfTimeCodeMetadata()
    : CMetadataElement(TypeId), element(new CTimeCodeMetadata(FourCharCode("ltc "))) {}

CGxfTimeCodeMetadata::CGxfTimeCodeMetadata(const CTimeCode& timeCode) : CGxfTimeCodeMetadata() {
    const uint8_t drop = timeCode.IsDropFrame() ? 0x40 : 0;
    element->SetTimeCode(CTimeCode::BinaryToDecimal(timeCode.GetHours()),
                         CTimeCode::BinaryToDecimal(timeCode.GetMinutes()),
                         CTimeCode::BinaryToDecimal(timeCode.GetSeconds()),
                         static_cast<uint8_t>(CTimeCode::BinaryToDecimal(timeCode.GetFrames()) | drop));
}

CGxfTimeCodeMetadata::~CGxfTimeCodeMetadata() {
    element->Release();
}

int CGxfTimeCodeMetadata::Import(CBinaryReader* reader, bool secondField) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> entry(new CByteArray(8));
    int result = reader->ReadBytes(entry->GetData(), 8);
    if (result < 0) return result;
    result = element->ReadSmpte12M(entry);
    if (result < 0) return result;
    if (secondField) {
        uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
        element->GetTimeCode(hours, minutes, seconds, frames);
        element->SetTimeCode(hours, minutes, static_cast<uint8_t>(seconds | 0x80), frames);
    }
    return 0;
}

CTimeCodeMetadata* CGxfTimeCodeMetadata::GetElement() const {
    return AddReference(element);
}

int CGxfTimeCodeMetadata::GetLength() {
    return element->GetLength();
}

int CGxfTimeCodeMetadata::Read(CBinaryReader* reader, int count) {
    return element->Read(reader, count);
}

int CGxfTimeCodeMetadata::Write(CBinaryWriter* writer) {
    return element->Write(writer);
}

CGxfAncillaryMetadata::CGxfAncillaryMetadata(int fieldCount, int fieldLength)
    : CMetadataElement(TypeId), fieldCount(fieldCount > 0 ? fieldCount : 0),
      fieldLength(fieldLength > 0 ? fieldLength : 0) {}

CGxfAncillaryMetadata::~CGxfAncillaryMetadata() {
    ReleaseReference(data);
    ReleaseReference(reference);
}

int CGxfAncillaryMetadata::Import(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    ClearPackets();
    const int length = fieldCount * fieldLength;
    if (length == 0) return 0;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int result = reader->ReadBytes(bytes->GetData(), length);
    if (result < 0) return result;
    data = bytes.SafeAcquire();
    return 0;
}

void CGxfAncillaryMetadata::ClearPackets() {
    ReleaseReference(data);
    data = nullptr;
}

int CGxfAncillaryMetadata::SetDataReference(CContainerDataReference* value) {
    AddReference(value);
    ReleaseReference(reference);
    reference = value;
    return 0;
}

int CGxfAncillaryMetadata::GetLength() {
    return data != nullptr ? data->GetLength() : 0;
}

int CGxfAncillaryMetadata::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    ClearPackets();
    if (count == 0) return 0;
    RObject<CByteArray> bytes(new CByteArray(count));
    const int result = reader->ReadBytes(bytes->GetData(), count);
    if (result < 0) return result;
    data = bytes.SafeAcquire();
    return 0;
}

int CGxfAncillaryMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (data == nullptr) return 0;
    const int result = writer->WriteBytes(data);
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
