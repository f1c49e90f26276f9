#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

// A caption document element read and written the generic way.
class CDfxpHead final : public CDfxpNamedElement<CDfxpNode::TypeHead> {};

} // namespace Orvelle::Kiv
