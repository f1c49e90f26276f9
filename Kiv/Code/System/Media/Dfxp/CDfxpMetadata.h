#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpMetadata final : public CDfxpNamedElement<CDfxpNode::TypeMetadata> {};

} // namespace Orvelle::Kiv
