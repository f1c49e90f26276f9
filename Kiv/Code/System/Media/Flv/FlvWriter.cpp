#include "Media/Flv/FlvWriter.h"

#include "CBinaryWriter.h"
#include "Media/Flv/FlvTypes.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CFlvWriter::CFlvWriter() : CObject(0) {}

CFlvWriter::~CFlvWriter() {
    ReleaseReference(lastTag);
}

int CFlvWriter::WriteHeader(CStream* stream, CFlvHeader* header) {
    if (stream == nullptr || header == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    return header->Write(&writer);
}

int CFlvWriter::WriteTag(CStream* stream, CFlvTag* tag) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    const uint32_t previousSize = lastTag != nullptr ? static_cast<uint32_t>(lastTag->GetSize()) : 0;
    int result = writer.WriteInt32(previousSize);
    if (result < 0) return result;
    ReleaseReference(lastTag);
    lastTag = nullptr;
    if (tag == nullptr) return 0;
    if ((result = tag->Write(&writer)) < 0) return result;
    lastTag = AddReference(tag);
    return result;
}

} // namespace Orvelle::Kiv
