#include "Media/Mpeg4/CMovMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMovMetadataElement::CMovMetadataElement(uint32_t typeId, int frameOffset)
    : CMetadataElement(typeId), frameOffset(frameOffset) {}

CMovMetadataElement::~CMovMetadataElement() {
    ReleaseReference(data);
}

int CMovMetadataElement::SetDataReference(CMediaSampleDataReference* reference) {
    AddReference(reference);
    ReleaseReference(data);
    data = reference;
    return 0;
}

bool CMovMetadataElement::InMemory() const {
    return data != nullptr && !data->IsType(FourCharCode("cdr "));
}

int CMovMetadataElement::GetLength() {
    return InMemory() ? data->GetLength() : 0;
}

int CMovMetadataElement::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* bytes = new CByteArray(count);
    int result = count > 0 ? reader->ReadBytes(bytes) : 0;
    if (result >= 0) {
        CBufferDataReference* reference = new CBufferDataReference(bytes);
        SetDataReference(reference);
        reference->Release();
    }
    bytes->Release();
    return result < 0 ? result : 0;
}

int CMovMetadataElement::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (!InMemory()) return 0;
    RObject<CLockedDataReference> view(new CLockedDataReference(data));
    if (view->GetLength() == 0) return 0;
    int result = writer->WriteBytes(view->GetData(), view->GetLength());
    return result < 0 ? result : 0;
}

CMovTimeCodeMetadata::CMovTimeCodeMetadata(int frameOffset, const CTimeCode& timeCode)
    : CMovMetadataElement(TypeId, frameOffset), timeCode(timeCode) {}

int CMovTimeCodeMetadata::Decode(CVideoProperties*) {
    if (!InMemory()) return RESULT_NULL_POINTER;
    RObject<CLockedDataReference> view(new CLockedDataReference(GetData()));
    const unsigned char* bytes = view->GetData();
    if (bytes == nullptr || view->GetLength() < 4) return RESULT_FORMAT_ERROR;
    const uint32_t number = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                            static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    timeCode.FromFrames(static_cast<int>(number) + GetFrameOffset());
    return 0;
}

} // namespace Orvelle::Kiv
