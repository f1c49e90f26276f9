#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpStyling final : public CDfxpNamedElement<CDfxpNode::TypeStyling> {};

} // namespace Orvelle::Kiv
