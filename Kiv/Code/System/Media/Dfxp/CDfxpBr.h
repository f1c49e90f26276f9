#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpBr final : public CDfxpNamedElement<CDfxpNode::TypeBr> {};

} // namespace Orvelle::Kiv
