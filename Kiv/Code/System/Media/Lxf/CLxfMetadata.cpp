#include "Media/Lxf/CLxfMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/CContainerDataReference.h"
#include "Media/CTimeCode.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CLxfTimeCodeMetadata::CLxfTimeCodeMetadata(const CTimeCode& timeCode)
    : CMetadataElement(TypeId), element(new CTimeCodeMetadata(FourCharCode("ltc "))) {
    const uint8_t drop = timeCode.IsDropFrame() ? 0x40 : 0;
    element->SetTimeCode(CTimeCode::BinaryToDecimal(timeCode.GetHours()),
                         CTimeCode::BinaryToDecimal(timeCode.GetMinutes()),
                         CTimeCode::BinaryToDecimal(timeCode.GetSeconds()),
                         static_cast<uint8_t>(CTimeCode::BinaryToDecimal(timeCode.GetFrames()) | drop));
}

CLxfTimeCodeMetadata::~CLxfTimeCodeMetadata() {
    element->Release();
}

CTimeCodeMetadata* CLxfTimeCodeMetadata::GetElement() const {
    return AddReference(element);
}

int CLxfTimeCodeMetadata::GetLength() {
    return element->GetLength();
}

int CLxfTimeCodeMetadata::Read(CBinaryReader* reader, int count) {
    return element->Read(reader, count);
}

int CLxfTimeCodeMetadata::Write(CBinaryWriter* writer) {
    return element->Write(writer);
}

CLxfAncillaryMetadata::CLxfAncillaryMetadata() : CMetadataElement(TypeId) {}

CLxfAncillaryMetadata::~CLxfAncillaryMetadata() {
    ReleaseReference(data);
    ReleaseReference(reference);
}

int CLxfAncillaryMetadata::SetDataReference(CContainerDataReference* value) {
    AddReference(value);
    ReleaseReference(reference);
    reference = value;
    return 0;
}

int CLxfAncillaryMetadata::GetLength() {
    return data != nullptr ? data->GetLength() : 0;
}

int CLxfAncillaryMetadata::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    ReleaseReference(data);
    data = nullptr;
    if (count == 0) return 0;
    RObject<CByteArray> bytes(new CByteArray(count));
    const int result = reader->ReadBytes(bytes->GetData(), count);
    if (result < 0) return result;
    data = bytes.SafeAcquire();
    return 0;
}

int CLxfAncillaryMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (data == nullptr) return 0;
    const int result = writer->WriteBytes(data);
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
