#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtmDesc final : public CDfxpNamedElement<CDfxpNode::TypeTtmDesc> {};

} // namespace Orvelle::Kiv
