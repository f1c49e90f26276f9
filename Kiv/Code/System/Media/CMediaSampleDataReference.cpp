#include "Media/CMediaSampleDataReference.h"

#include "Result.h"

namespace Orvelle::Kiv {

CMediaSampleDataReference::CMediaSampleDataReference(uint32_t typeId) : CObject(typeId) {}

CMediaSampleDataReference::~CMediaSampleDataReference() = default;

int CMediaSampleDataReference::Lock() {
    // Counted before entering, so GetData of a thread that is still waiting
    // for the monitor already sees the reference as locked by someone.
    lockCount.fetch_add(1, std::memory_order_acq_rel);
    return Enter();
}

int CMediaSampleDataReference::SetLength(int) {
    return RESULT_NOT_SUPPORTED;
}

void CMediaSampleDataReference::Unlock() {
    Exit();
    lockCount.fetch_sub(1, std::memory_order_acq_rel);
}

} // namespace Orvelle::Kiv
