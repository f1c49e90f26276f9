#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtmName final : public CDfxpNamedElement<CDfxpNode::TypeTtmName> {};

} // namespace Orvelle::Kiv
