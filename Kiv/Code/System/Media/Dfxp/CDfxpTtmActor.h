#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtmActor final : public CDfxpNamedElement<CDfxpNode::TypeTtmActor> {};

} // namespace Orvelle::Kiv
