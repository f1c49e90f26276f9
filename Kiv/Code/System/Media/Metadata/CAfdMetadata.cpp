#include "Media/Metadata/CAfdMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CAfdMetadata::CAfdMetadata() : COrderedMetadataElement(FourCharCode("afd ")) {}

int CAfdMetadata::SetActiveFormat(int code) {
    if (code < 0 || code > 15) return RESULT_ARGUMENT_OUT_OF_RANGE;
    value = static_cast<uint8_t>((value & 0x87) | (code << 3));
    return RESULT_OK;
}

int CAfdMetadata::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = reader->ReadByte(&value);
    return result < 0 ? result : RESULT_OK;
}

int CAfdMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    value &= 0x7C;
    const int result = writer->WriteByte(value);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
