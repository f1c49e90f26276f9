#include "Media/Dfxp/CDfxpData.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CDfxpData::CDfxpData() : CObject(FourCharCode("dfxd")) {}

CDfxpData::~CDfxpData() = default;

} // namespace Orvelle::Kiv
