#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpSpan final : public CDfxpNamedElement<CDfxpNode::TypeSpan> {};

} // namespace Orvelle::Kiv
