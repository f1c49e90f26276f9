#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CMediaSample;
class CQueue;

// A processing stage for the metadata of samples passing through it; what a
// stage has finished with waits in its output queue (16 entries at first,
// growing up to 256).
class CMetadataStage : public CObject {
public:
    explicit CMetadataStage(uint32_t typeId);
    ~CMetadataStage() override;

    virtual int Step(CMediaSample* sample) = 0;

    // The queue itself (no reference added): samples are taken out with Dequeue.
    CQueue* GetOutputQueue() const { return outputQueue; }

protected:
    CQueue* outputQueue;
};

} // namespace Orvelle::Kiv
