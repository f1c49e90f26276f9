#include "Media/Mpeg4/CMpeg4RecordProperties.h"

#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

template <typename Record>
CMpeg4RecordProperties<Record>::CMpeg4RecordProperties(uint32_t typeId, Record* configuration)
    : CDecoderSpecificProperties(typeId), configuration(AddReference(configuration)) {}

template <typename Record> CMpeg4RecordProperties<Record>::~CMpeg4RecordProperties() {
    ReleaseReference(configuration);
}

template <typename Record> Record* CMpeg4RecordProperties<Record>::GetDecoderConfiguration() const {
    return AddReference(configuration);
}

template <typename Record> int CMpeg4RecordProperties<Record>::GetDecoderSpecificInfo(CByteArray*& out) {
    if (configuration == nullptr) return RESULT_NULL_POINTER;
    RObject<CByteArray> bytes;
    const int result = configuration->Write(bytes);
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return RESULT_OK;
}

template class CMpeg4RecordProperties<CMpeg4AvcDecoderConfiguration>;
template class CMpeg4RecordProperties<CMpegHevcDecoderConfiguration>;

} // namespace Orvelle::Kiv
