#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtpProfile final : public CDfxpNamedElement<CDfxpNode::TypeTtpProfile> {};

} // namespace Orvelle::Kiv
