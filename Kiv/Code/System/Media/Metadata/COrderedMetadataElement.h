#pragma once

#include "Media/Metadata/CMetadataElement.h"

namespace Orvelle::Kiv {

// An element that may follow display order; the collection splits by it.
class COrderedMetadataElement : public CMetadataElement {
public:
    explicit COrderedMetadataElement(uint32_t typeId);

    bool IsDisplayOrder() const override { return displayOrder; }
    int SetDisplayOrder(bool value) override;

private:
    bool displayOrder = false;
};

} // namespace Orvelle::Kiv
