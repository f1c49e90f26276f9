#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpTtmCopyright final : public CDfxpNamedElement<CDfxpNode::TypeTtmCopyright> {};

} // namespace Orvelle::Kiv
