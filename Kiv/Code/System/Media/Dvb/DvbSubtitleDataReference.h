#pragma once

#include "Media/CMemoryDataReference.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMpeg2DvbSubtitleDisplaySet;

// A DVB subtitle sample's bytes: the display set, written out as a PES data
// field while the reference is locked.
class CDvbSubtitleDataReference : public CMemoryDataReference {
public:
    explicit CDvbSubtitleDataReference(CMpeg2DvbSubtitleDisplaySet* set);
    ~CDvbSubtitleDataReference() override;

    // With a reference for the caller; null when none is held.
    CMpeg2DvbSubtitleDisplaySet* GetDisplaySet() const;

    // RESULT_NULL_POINTER without a display set. The bytes are written by the
    // outermost lock and kept until the matching unlock.
    int Lock() override;
    int GetLength() const override;
    unsigned char* GetData() const override;
    void Unlock() override;

private:
    CMpeg2DvbSubtitleDisplaySet* displaySet;
    CByteArray* bytes = nullptr;
    // Locks held, guarded by the monitor.
    int depth = 0;
};

} // namespace Orvelle::Kiv
