#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtmAgent final : public CDfxpNamedElement<CDfxpNode::TypeTtmAgent> {};

} // namespace Orvelle::Kiv
