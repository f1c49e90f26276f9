#include "Media/Metadata/CDarkMetadataElement.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/ByteReads.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CDarkMetadataElement::CDarkMetadataElement(uint32_t typeId) : CMetadataElement(typeId) {}

CDarkMetadataElement::~CDarkMetadataElement() {
    ReleaseReference(payload);
}

int CDarkMetadataElement::GetLength() {
    return payload != nullptr ? payload->length : 0;
}

int CDarkMetadataElement::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    ReleaseReference(payload);
    payload = nullptr;
    CByteArray* bytes = nullptr;
    const int result = ByteReads::ReadNewArray(reader, count, bytes);
    if (result < 0) return result;
    payload = bytes;
    return RESULT_OK;
}

int CDarkMetadataElement::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = writer->WriteBytes(payload);
    return result < 0 ? result : RESULT_OK;
}

CByteArray* CDarkMetadataElement::GetPayload() const {
    return AddReference(payload);
}

} // namespace Orvelle::Kiv
