#include "Media/CreateDataReference.h"

#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Result.h"

namespace Orvelle::Kiv {

int CreateVideoDataReference(CByteArray* array, int stride, RObject<CMediaSampleDataReference>& out) {
    out = new CPixelBufferDataReference(array, stride);
    return RESULT_OK;
}

int CreateAudioDataReference(CByteArray* array, RObject<CMediaSampleDataReference>& out) {
    out = new CBufferDataReference(array);
    return RESULT_OK;
}

int CreateLockedDataReference(CMediaSampleDataReference* reference, RObject<CLockedDataReference>& out) {
    out = new CLockedDataReference(reference);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
