#pragma once

#include "Media/CMediaPropertiesExtension.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CGraphicsContext;

// Carries a filter's graphics context downstream in the video properties it
// produces ('gce ').
class CGraphicsContextExtension : public CMediaPropertiesExtension {
public:
    static constexpr uint32_t TypeId = FourCharCode("gce ");

    explicit CGraphicsContextExtension(CGraphicsContext* context);
    CGraphicsContextExtension(uint32_t typeId, CGraphicsContext* context);
    ~CGraphicsContextExtension() override;

    // With a reference for the caller.
    CGraphicsContext* GetContext() const;

private:
    CGraphicsContext* context;
};

} // namespace Orvelle::Kiv
