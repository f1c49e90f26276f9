#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtpFeatures final : public CDfxpNamedElement<CDfxpNode::TypeTtpFeatures> {};

} // namespace Orvelle::Kiv
