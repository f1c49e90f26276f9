#include "Media/Mpeg4/CMpeg4VideoProperties.h"

#include "CByteArray.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

int CMpeg4VideoProperties::GetDecoderSpecificInfo(CByteArray*& out) {
    if (sequence == nullptr) return RESULT_NULL_POINTER;
    RObject<CByteArray> bytes(new CByteArray(sequence->GetLength()));
    const int result = sequence->Write(bytes);
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
