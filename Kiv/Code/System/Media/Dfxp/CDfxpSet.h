#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpSet final : public CDfxpNamedElement<CDfxpNode::TypeSet> {};

} // namespace Orvelle::Kiv
