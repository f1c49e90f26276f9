#include "Media/Metadata/CMetadataStage.h"

#include "CQueue.h"

namespace Orvelle::Kiv {

CMetadataStage::CMetadataStage(uint32_t typeId) : CObject(typeId), outputQueue(new CQueue(4, 8)) {}

CMetadataStage::~CMetadataStage() {
    outputQueue->Release();
}

} // namespace Orvelle::Kiv
