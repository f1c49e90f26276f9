#include "moKivAudio.h"

#include "CByteArray.h"
#include "KivcoreCreate.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"

using namespace Orvelle::Kiv;

int KIV_SetAudioSampleData(RObject<CAudioSample>& sample, unsigned char* data, int size, bool copy) {
    if (sample.ObjectPointer() == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> array;
    if (copy)
        CreateByteArrayCopyData(array, size, data);
    else
        CreateByteArray(array, size, data);
    RObject<CBufferDataReference> reference;
    CreateAudioDataReference(reference, array);
    if (reference.ObjectPointer() == nullptr) return RESULT_OUT_OF_MEMORY;
    return sample->SetDataReference(reference.ObjectPointer());
}
