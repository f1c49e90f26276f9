#include "Media/Dvb/DvbSubtitleDataReference.h"

#include "CByteArray.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CDvbSubtitleDataReference::CDvbSubtitleDataReference(CMpeg2DvbSubtitleDisplaySet* set)
    : CMemoryDataReference(FourCharCode("dvbs")), displaySet(AddReference(set)) {}

CDvbSubtitleDataReference::~CDvbSubtitleDataReference() {
    ReleaseReference(bytes);
    ReleaseReference(displaySet);
}

CMpeg2DvbSubtitleDisplaySet* CDvbSubtitleDataReference::GetDisplaySet() const {
    return AddReference(displaySet);
}

int CDvbSubtitleDataReference::Lock() {
    if (displaySet == nullptr) return RESULT_NULL_POINTER;
    int result = CMemoryDataReference::Lock();
    if (result < 0) return result;
    // A nested lock keeps the bytes that the outer one handed out.
    if (depth++ > 0 && bytes != nullptr) return RESULT_OK;
    ReleaseReference(bytes);
    bytes = nullptr;
    CByteArray* written = nullptr;
    result = displaySet->Write(written);
    bytes = written;
    if (result >= 0) return RESULT_OK;
    // A failed lock leaves nothing locked.
    Unlock();
    return result;
}

int CDvbSubtitleDataReference::GetLength() const {
    if (bytes != nullptr) return bytes->GetLength();
    return displaySet != nullptr ? displaySet->GetLength() : 0;
}

unsigned char* CDvbSubtitleDataReference::GetData() const {
    return IsLocked() && bytes != nullptr ? bytes->GetData() : nullptr;
}

void CDvbSubtitleDataReference::Unlock() {
    if (depth > 0 && --depth == 0) {
        ReleaseReference(bytes);
        bytes = nullptr;
    }
    CMemoryDataReference::Unlock();
}

} // namespace Orvelle::Kiv
