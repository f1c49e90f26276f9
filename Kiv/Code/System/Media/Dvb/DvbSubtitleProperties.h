#pragma once

#include "Media/CMediaPropertiesExtension.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

// What a DVB subtitle medium ('dvbs') carries beside its common properties:
// the pages of the service it shows.
class CDvbSubtitleProperties : public CMediaPropertiesExtension {
public:
    static constexpr uint32_t TypeId = FourCharCode("dvbs");

    CDvbSubtitleProperties(uint16_t compositionPage, uint16_t ancillaryPage);

    uint16_t GetCompositionPage() const { return compositionPage; }
    uint16_t GetAncillaryPage() const { return ancillaryPage; }
    // Whether segments of the page belong to the service.
    bool InService(uint16_t page) const { return page == compositionPage || page == ancillaryPage; }

private:
    uint16_t compositionPage;
    uint16_t ancillaryPage;
};

} // namespace Orvelle::Kiv
