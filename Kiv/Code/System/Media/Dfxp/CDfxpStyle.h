#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpStyle final : public CDfxpNamedElement<CDfxpNode::TypeStyle> {};

} // namespace Orvelle::Kiv
