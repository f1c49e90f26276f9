#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtpFeature final : public CDfxpNamedElement<CDfxpNode::TypeTtpFeature> {};

} // namespace Orvelle::Kiv
