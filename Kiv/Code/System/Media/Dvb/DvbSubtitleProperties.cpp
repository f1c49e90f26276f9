#include "Media/Dvb/DvbSubtitleProperties.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CDvbSubtitleProperties::CDvbSubtitleProperties(uint16_t composition, uint16_t ancillary)
    : CMediaPropertiesExtension(TypeId), compositionPage(composition), ancillaryPage(ancillary) {}

} // namespace Orvelle::Kiv
