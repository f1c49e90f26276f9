#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpRegion final : public CDfxpNamedElement<CDfxpNode::TypeRegion> {};

} // namespace Orvelle::Kiv
